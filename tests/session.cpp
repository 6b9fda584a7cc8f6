#include "session.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string ny_mapp() {
  const char* tmp = std::getenv("TMPDIR");
  std::string mall =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/rodelak.XXXXXX";
  if (!mkdtemp(mall.data())) throw std::runtime_error("mkdtemp");
  return mall;
}

std::string las_fil(const std::string& sokvag) {
  std::ifstream f(sokvag, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void skriv_fil(const std::string& sokvag, const std::string& text) {
  std::ofstream(sokvag, std::ios::binary) << text;
}

namespace {

// Windows writes CR LF line ends; they become LF when every line has one.
std::string utan_cr(const std::string& text) {
  std::string ut;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      return "(a line end without CR)" + text;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    ut += text[i];
  }
  return ut;
}

std::string med_cr(const std::string& text) {
  std::string ut;
  for (char c : text) {
    if (c == '\n') ut += '\r';
    ut += c;
  }
  return ut;
}

std::string utan_cr_under_wine(const std::string& text) {
  return std::getenv("RODELAK_WINE_EXE") ? utan_cr(text) : text;
}

}  // namespace

void som_nobody() {
  if (getuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    _exit(125);
}

int starta(const std::string& arbete, int in, int ut, int fel,
           const std::vector<std::string>& argv,
           const std::function<void()>& forbered) {
  const char* wine = std::getenv("RODELAK_WINE_EXE");
  std::vector<std::string> ord;
  if (wine)
    ord = {"wine", wine};
  else
    ord = {"rodelak"};
  ord.insert(ord.end(), argv.begin(), argv.end());
  std::vector<char*> pekare;
  for (std::string& o : ord) pekare.push_back(o.data());
  pekare.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;

  setsid();  // no controlling terminal
  const int fran[] = {in, ut, fel};
  // Moved above the standard numbers first, so that no dup2 overwrites a
  // descriptor still to be moved.
  int flyttad[3];
  for (int i = 0; i < 3; ++i)
    flyttad[i] = fran[i] < 0 ? -1 : fcntl(fran[i], F_DUPFD, 10);
  for (int i = 0; i < 3; ++i) {
    if (flyttad[i] < 0)
      close(i);
    else
      dup2(flyttad[i], i);
  }
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (chdir(arbete.c_str()) != 0) _exit(126);
  alarm(30);                 // a hang ends as a kill
  setenv("LC_ALL", "C", 1);  // the same runs whatever the tester's locale
  // Opened before `forbered` may give up root: the program then starts
  // even from a build folder that only root may enter.
  int program = open(RODELAK_EXE, O_RDONLY | O_CLOEXEC);
  if (forbered) forbered();
  if (wine)
    execvp("wine", pekare.data());
  else
    fexecve(program, pekare.data(), environ);
  _exit(127);
}

int vanta(int pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

Korning kor_med(const std::vector<std::string>& argv) {
  std::string hem = ny_mapp();
  std::string arbete = hem + "/arbete";
  mkdir(arbete.c_str(), 0700);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int ut = open((hem + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int fel = open((hem + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  Korning k;
  k.status = vanta(starta(arbete, in, ut, fel, argv));
  close(in);
  close(ut);
  close(fel);
  k.ut = utan_cr_under_wine(las_fil(hem + "/ut"));
  k.fel = utan_cr_under_wine(las_fil(hem + "/fel"));
  if (access((arbete + "/rodelak.txt").c_str(), F_OK) == 0)
    k.logg = las_fil(arbete + "/rodelak.txt");
  std::filesystem::remove_all(hem);
  return k;
}

Korning kor(const std::string& indata,
            const std::optional<std::string>& logg_fore) {
  std::string hem = ny_mapp();
  std::string arbete = hem + "/arbete";
  mkdir(arbete.c_str(), 0700);
  skriv_fil(hem + "/in", indata);
  const bool wine = std::getenv("RODELAK_WINE_EXE") != nullptr;
  if (logg_fore)
    skriv_fil(arbete + "/rodelak.txt", wine ? med_cr(*logg_fore) : *logg_fore);

  int in = open((hem + "/in").c_str(), O_RDONLY | O_CLOEXEC);
  int ut = open((hem + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int fel = open((hem + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  Korning k;
  k.status = vanta(starta(arbete, in, ut, fel));
  close(in);
  close(ut);
  close(fel);
  k.ut = las_fil(hem + "/ut");
  k.fel = las_fil(hem + "/fel");
  if (access((arbete + "/rodelak.txt").c_str(), F_OK) == 0)
    k.logg = las_fil(arbete + "/rodelak.txt");
  if (wine) {
    k.ut = utan_cr(k.ut);
    k.fel = utan_cr(k.fel);
    if (k.logg) k.logg = utan_cr(*k.logg);
  }
  std::filesystem::remove_all(hem);
  return k;
}
