// Replays the transcripts of the user guide (docs/*.md) and of README.md:
// each file's in their order, in a fresh copy of docs/examples/. The rules
// are those of docs/development.md: a transcript is a code block that starts
// with `$ rodelak`; its output, standard output and error together, is the
// lines up to the next `$ ` or the block's end; a line `...` stands for any
// number of lines; a status other than 0 shows as a last line
// `[exit status N]`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "session.h"

namespace fs = std::filesystem;

namespace {

struct Transcript {
  int line = 0;                    // of the `$ rodelak` line, from 1
  std::string command;             // after the `$ `, continuations joined
  std::vector<std::string> lines;  // the output shown
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The transcripts of one Markdown text, in their order.
std::vector<Transcript> transcripts(const std::string& markdown) {
  const std::vector<std::string> lines = lines_of(markdown);
  std::vector<Transcript> found;
  std::size_t i = 0;
  while (i < lines.size()) {
    // A block: fenced by ``` lines, or indented by four spaces after an
    // empty line (or at the start).
    std::vector<std::string> block;
    std::size_t first = 0;
    if (starts_with(lines[i], "```")) {
      first = ++i;
      while (i < lines.size() && !starts_with(lines[i], "```"))
        block.push_back(lines[i++]);
      ++i;
    } else if (starts_with(lines[i], "    ") &&
               (i == 0 || lines[i - 1].empty())) {
      first = i;
      while (i < lines.size() &&
             (starts_with(lines[i], "    ") || lines[i].empty()))
        block.push_back(lines[i].empty() ? "" : lines[i].substr(4)), ++i;
      while (!block.empty() && block.back().empty()) block.pop_back();
    } else {
      ++i;
      continue;
    }
    if (block.empty() || !starts_with(block[0], "$ rodelak")) continue;
    for (std::size_t j = 0; j < block.size(); ++j) {
      if (starts_with(block[j], "$ ")) {
        Transcript t;
        t.line = static_cast<int>(first + j + 1);
        t.command = block[j].substr(2);
        while (!t.command.empty() && t.command.back() == '\\' &&
               j + 1 < block.size())
          t.command.back() = ' ', t.command += block[++j];
        found.push_back(t);
      } else {
        found.back().lines.push_back(block[j]);
      }
    }
  }
  return found;
}

// The words of `command` as a POSIX shell splits them with its simple
// quoting: '...', "..." (with \" \\ \$ \`) and a backslash outside quotes.
// A `<` before the last word reads standard input from that file. Anything
// else the shell would treat specially is refused.
std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> out;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t') {
      if (in_word) out.push_back(word), word.clear(), in_word = false;
    } else if (c == '\'') {
      const std::size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) throw std::runtime_error("open '");
      word += command.substr(i + 1, end - i - 1), i = end, in_word = true;
    } else if (c == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::string("\"\\$`").find(command[i + 1]) != std::string::npos)
          ++i;
        else if (command[i] == '$' || command[i] == '`')
          throw std::runtime_error("expansion in \"...\"");
        word += command[i];
      }
      if (i == command.size()) throw std::runtime_error("open \"");
      in_word = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i], in_word = true;
    } else if (c == '<' && !in_word) {
      out.push_back("<");
    } else if (std::string("|&;<>()$`*?[#~").find(c) != std::string::npos) {
      throw std::runtime_error(std::string("unsupported '") + c + "'");
    } else {
      word += c, in_word = true;
    }
  }
  if (in_word) out.push_back(word);
  return out;
}

// Whether `actual` is `expected` where each `...` line stands for any
// number of lines.
bool matches(const std::vector<std::string>& expected, std::size_t e,
             const std::vector<std::string>& actual, std::size_t a) {
  if (e == expected.size()) return a == actual.size();
  if (expected[e] == "...") {
    for (std::size_t k = a; k <= actual.size(); ++k)
      if (matches(expected, e + 1, actual, k)) return true;
    return false;
  }
  return a < actual.size() && expected[e] == actual[a] &&
         matches(expected, e + 1, actual, a + 1);
}

// Runs `argv` in `folder`, standard input from `input` (empty: /dev/null);
// standard output and error together, and the status line.
std::vector<std::string> run(const std::string& folder,
                             std::vector<std::string> argv,
                             const std::string& input) {
  const std::string output = new_folder() + "/output";
  int in = open(input.empty() ? "/dev/null" : (folder + "/" + input).c_str(),
                O_RDONLY | O_CLOEXEC);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int status = wait_for(start_program(folder, in, out, out, argv));
  if (in >= 0) close(in);
  close(out);
  std::vector<std::string> lines = lines_of(read_file(output));
  fs::remove_all(fs::path(output).parent_path());
  if (status != 0)
    lines.push_back("[exit status " + std::to_string(status) + "]");
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(DocsTranscripts, BlocksAndTheirOutputs) {
  const auto found = transcripts(
      "Text\n"
      "\n"
      "    $ rodelak zobel --re 6 \\\n"
      "    --le 0.5\n"
      "    r 6\n"
      "\n"
      "    c 13.9\n"
      "\n"
      "```\n"
      "$ rodelak --version\n"
      "rodelak 1.1.0\n"
      "$ rodelak volume --liters 20\n"
      "```\n"
      "    indented in a paragraph: not a block\n"
      "```\n"
      "1. BESSEL\n"
      "$ rodelak --version\n"
      "```\n"
      "\n"
      "    printf '3\\n' > closed.txt\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].command, "rodelak zobel --re 6  --le 0.5");
  EXPECT_EQ(found[0].lines, (std::vector<std::string>{"r 6", "", "c 13.9"}));
  EXPECT_EQ(found[1].line, 10);
  EXPECT_EQ(found[1].lines, std::vector<std::string>{"rodelak 1.1.0"});
  EXPECT_EQ(found[2].command, "rodelak volume --liters 20");
  EXPECT_TRUE(found[2].lines.empty());
}

TEST(DocsTranscripts, WordsAsTheShellSplitsThem) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"rodelak  a\tb", {"rodelak", "a", "b"}},
      {"rodelak 'two words' \"it's\" a\\ b ''",
       {"rodelak", "two words", "it's", "a b", ""}},
      {"rodelak \"q\\\"\\\\\\$x\" pre'fix'post",
       {"rodelak", "q\"\\$x", "prefixpost"}},
      {"rodelak \"a\\nb\"", {"rodelak", "a\\nb"}},
      {"rodelak < in.txt", {"rodelak", "<", "in.txt"}},
      {"rodelak --title='*'", {"rodelak", "--title=*"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.command), c.words) << c.command;
  for (const char* refused :
       {"rodelak a | b", "rodelak a > f", "rodelak a;b", "rodelak $HOME",
        "rodelak \"$HOME\"", "rodelak *.cir", "rodelak 'open", "rodelak a<b",
        "rodelak `x`", "rodelak ~/f", "rodelak a && b"})
    EXPECT_THROW(words(refused), std::runtime_error) << refused;
}

TEST(DocsTranscripts, EllipsisStandsForAnyLines) {
  using Lines = std::vector<std::string>;
  const Lines actual = {"a", "b", "c", "d"};
  EXPECT_TRUE(matches({"a", "b", "c", "d"}, 0, actual, 0));
  EXPECT_TRUE(matches({"a", "...", "d"}, 0, actual, 0));
  EXPECT_TRUE(matches({"...", "a", "b", "c", "d", "..."}, 0, actual, 0));
  EXPECT_TRUE(matches({"a", "...", "b", "...", "d"}, 0, actual, 0));
  EXPECT_TRUE(matches({"..."}, 0, Lines{}, 0));
  EXPECT_FALSE(matches({"a", "b", "c"}, 0, actual, 0));
  EXPECT_FALSE(matches({"a", "...", "c"}, 0, actual, 0));
  EXPECT_FALSE(matches({"...", "c", "b", "..."}, 0, actual, 0));
  EXPECT_FALSE(matches({"a", "b", "c", "d", "e"}, 0, actual, 0));
}

TEST(DocsTranscripts, EveryTranscriptReplays) {
  const fs::path source = RODELAK_SOURCE_DIR;
  std::vector<fs::path> files = {source / "README.md"};
  for (const auto& entry : fs::directory_iterator(source / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  std::sort(files.begin() + 1, files.end());
  int replayed = 0;
  for (const fs::path& file : files) {
    const std::string folder = new_folder();
    if (fs::is_directory(source / "docs" / "examples"))
      fs::copy(source / "docs" / "examples", folder,
               fs::copy_options::recursive);
    for (const Transcript& t : transcripts(read_file(file.string()))) {
      const std::string where =
          fs::relative(file, source).string() + ":" + std::to_string(t.line);
      std::vector<std::string> argv;
      try {
        argv = words(t.command);
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << where << ": " << e.what() << " in: " << t.command;
        continue;
      }
      std::string input;
      if (argv.size() >= 2 && argv[argv.size() - 2] == "<")
        input = argv.back(), argv.resize(argv.size() - 2);
      if (std::count(argv.begin(), argv.end(), "<") != 0 || argv.empty() ||
          argv[0] != "rodelak") {
        ADD_FAILURE() << where << ": not a rodelak command: " << t.command;
        continue;
      }
      if (!input.empty() && !fs::is_regular_file(folder + "/" + input)) {
        ADD_FAILURE() << where << ": no file " << input << " to read";
        continue;
      }
      argv.erase(argv.begin());
      const std::vector<std::string> actual = run(folder, argv, input);
      EXPECT_TRUE(matches(t.lines, 0, actual, 0))
          << where << ": $ " << t.command << "\nshown:\n"
          << joined(t.lines) << "printed:\n"
          << joined(actual);
      ++replayed;
    }
    fs::remove_all(folder);
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
