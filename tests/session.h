// Runs the real program for end-to-end tests, and the fixed texts that its
// sessions are made of, written out by hand.
#ifndef RODELAK_TESTS_SESSION_H
#define RODELAK_TESTS_SESSION_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
  std::string out;                 // standard output
  std::string err;                 // standard error
  std::optional<std::string> log;  // rodelak.txt, absent when never made
  int status = -1;                 // exit status, -1 when killed
};

// Runs rodelak in a new empty folder and a new session (no controlling
// terminal) with `input` as standard input. When `log_before` is given,
// rodelak.txt holds it before the run.
RunResult run_session(
    const std::string& input,
    const std::optional<std::string>& log_before = std::nullopt);

// Runs rodelak with the arguments `argv` in a new empty folder and a new
// session, standard input from /dev/null. `log` tells whether rodelak.txt
// was made.
RunResult run_with_args(const std::vector<std::string>& argv);

// Starts rodelak in the folder `workdir` and a new session, under LC_ALL=C,
// with `in`, `out` and `err` as its standard streams (-1 leaves one closed) and
// the arguments `argv`, or under Wine when RODELAK_WINE_EXE names the Windows
// program. Returns its process id.
// `prepare`, when given, runs in the child just before the program starts.
int start_program(const std::string& workdir, int in, int out, int err,
                  const std::vector<std::string>& argv = {},
                  const std::function<void()>& prepare = {});

// For `prepare`: the user nobody instead of root.
void as_nobody();

// Waits for the process; its exit status, -1 when a signal ended it.
int wait_for(int pid);

// A new empty folder under the system's temporary folder.
std::string new_folder();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// The empty line, the five banner rows and an empty line.
inline const std::string kBanner =
    "\n"
    "### ### ##  ### #    #  # #\n"
    "# # # # # # #   #   # # # #\n"
    "### # # # # ##  #   # # ## \n"
    "##  # # # # #   #   ### # #\n"
    "# # ### ##  ### ### # # # #\n"
    "\n";

// The menu, the usage notes and the empty prompt line before a choice.
inline const std::string kMenuText =
    "1. BESSEL  1:a ordningens filter 6dB/oktav\n\n"
    "2. LINKWITZ-RILEY 2:a ordningens filter 12dB/oktav\n\n"
    "3. SLUTEN KONSTRUKTION   \n\n"
    "4. BASREFLEX   \n\n"
    "5. VOLYMKALYLATOR        \n\n"
    "6. FORMELSAMLING   \n\n"
    "7. TILLBAKA TILL MENY    \n\n"
    "0. AVSLUTA\n\n"
    "Alla varden finns i databladen for elementen!!!\n"
    "Anvand bara [.] for variabler, INTE [,]\n"
    "All info sparas i ''rodelak.txt'' i samma mapp som programmet\n"
    "Byt namn pa denna fil for att behalla den intakt!!!\n"
    "Programmet adderar info efter foregaende i txt filen annars\n"
    "\n";

// The closing pause: its prompt and the line end after the key.
inline const std::string kPauseText =
    "Tryck pa valfri tangent for att fortsatta . . . \n";
inline const std::string kRejected =
    "ej numeriskt, anvand ''punkt'' inte ''komma''!\n";
inline const std::string kTitleRuleLine = std::string(49, '*') + "\n";
inline const std::string kEndRuleLine = std::string(50, '*') + "\n";

// The volume calculator's lines before its first prompt.
inline const std::string kVolumeHeading =
    "VOLYMKALKYLATOR!\n\n"
    "Lampliga dimensionsforhallanden ar 0.6 : 1 : 1.62, \n"
    "det vill s\xE4ga 0,6 enheter djup, 1 enhet bred och 1,62 enheter hog\n\n" +
    kTitleRuleLine + "\n";

#endif
