// Times a scripted session through the program: a fixed-seed mix of all six
// calculations, standard output to /dev/null and the log in a temporary
// folder. Reports calculations per second and peak resident memory.
//
//   rodelak_bench PROGRAM [CALCULATIONS] [RUNS] [--write FILE]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// One session of `count` calculations over choices 1 to 6, then 0.
std::string session(int count) {
  std::mt19937 random(20261215);
  auto number = [&](double from, double to) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f\n",
                  std::uniform_real_distribution<double>(from, to)(random));
    return std::string(buf);
  };
  std::string s;
  for (int i = 0; i < count; ++i) {
    int choice = std::uniform_int_distribution<int>(1, 6)(random);
    s += std::to_string(choice) + "\n";
    switch (choice) {
      case 1:
      case 2:
        s += number(40, 5000) + number(4, 8) + number(4, 8);
        break;
      case 3:
        s += number(5, 200) + number(0.2, 0.6) + number(20, 80);
        break;
      case 4:
        s += number(5, 200) + number(0.2, 0.6) + number(20, 80) +
             number(3, 10) + number(1, 3) + number(25, 60);
        break;
      case 5:
        s += number(10, 100) + number(10, 100) + number(10, 100);
        break;
      default:
        break;
    }
  }
  return s + "0\n";
}

struct Measurement {
  double seconds_taken;
  long max_kib;
  int status;
};

Measurement run_session(const char* program, const std::string& input_file,
                        const std::string& folder) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input_file.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    setsid();  // no terminal, as in a script
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
  return {t.count(), ru.ru_maxrss, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s PROGRAM [CALCULATIONS] [RUNS] [--write FILE]\n",
                 argv[0]);
    return 2;
  }
  const std::string program_path = std::filesystem::absolute(argv[1]).string();
  const char* program = program_path.c_str();
  int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string input = session(count);

  namespace fs = std::filesystem;
  fs::path folder =
      fs::temp_directory_path() / ("rodelak-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::string input_file = (folder / "indata.txt").string();
  std::ofstream(input_file, std::ios::binary) << input;
  if (argc > 5 && std::string(argv[4]) == "--write")
    std::ofstream(argv[5], std::ios::binary) << input;

  double best = 1e300;
  long max_kib = 0;
  for (int i = 0; i < repeats; ++i) {
    fs::remove(folder / "rodelak.txt");
    Measurement m = run_session(program, input_file, folder.string());
    if (m.status != 0) {
      std::fprintf(stderr, "the program ended with status %d\n", m.status);
      return 1;
    }
    if (m.seconds_taken < best) best = m.seconds_taken;
    if (m.max_kib > max_kib) max_kib = m.max_kib;
  }
  auto log = fs::file_size(folder / "rodelak.txt");
  fs::remove_all(folder);

  std::printf(
      "session: %d calculations, %zu bytes of input, %ju bytes of log\n", count,
      input.size(), static_cast<std::uintmax_t>(log));
  std::printf("time: best of %d runs %.3f s, %.0f calculations per second\n",
              repeats, best, count / best);
  std::printf("peak resident memory: %.2f MiB\n", max_kib / 1024.0);
  return 0;
}
