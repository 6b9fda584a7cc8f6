#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "acoustics/response.h"
#include "cli/commands.h"
#include "cli/version.h"
#include "formats/csv.h"
#include "formats/svg.h"
#include "platform/platform.h"

namespace {

void define_response(Inputs& in, const Command& c) {
  in.flag("--response",
          "instead of the results, the frequency response as a CSV table");
  in.option("--svg", "FILE",
            "also writes a picture of the frequency response to FILE");
  in.option("--fmin", "HZ",
            "lowest frequency of the response; default " +
                three_digits(c.fmin_hz) + " Hz");
  in.option("--fmax", "HZ",
            "highest frequency of the response; default " +
                three_digits(c.fmax_hz) + " Hz");
}

// The frequencies of the response, checked before anything is computed.
std::vector<double> response_frequencies(const Inputs& in, const Command& c) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  double fmin = in.given("--fmin") ? in.positive("--fmin") : c.fmin_hz;
  double fmax = in.given("--fmax") ? in.positive("--fmax") : c.fmax_hz;
  if (!(fmin < fmax)) {
    if (in.given("--fmin"))
      throw BadInput{"--fmin: " + in_quotes(in.text("--fmin")) +
                     " must be below --fmax (" + shortest_text(fmax) + ")"};
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " must be above --fmin (" + shortest_text(fmin) + ")"};
  }
  // Six decades at 24 points an octave keep the picture small.
  if (fmax / fmin > 1e6)
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " is more than six decades above --fmin (" +
                   shortest_text(fmin) + ")"};
  return log_frequencies(fmin, fmax);
}

// The command and its inputs, without the picture's own file name.
std::string title_of(const std::vector<std::string>& args) {
  std::string t = "rodelak";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--svg") {
      ++i;
      continue;
    }
    if (args[i].rfind("--svg=", 0) == 0) continue;
    t += " " + args[i];
  }
  return t;
}

CommandOutput usage_error(const std::string& message, const std::string& help) {
  CommandOutput o;
  o.status = 2;
  o.err = "rodelak: " + message + "\nTry '" + help + " --help'.\n";
  return o;
}

}  // namespace

CommandOutput run_command_line(const std::vector<std::string>& args) {
  CLI::App app{
      "Passive crossovers and loudspeaker boxes. Without arguments, rodelak "
      "runs its menu dialogue (in Swedish).",
      "rodelak"};
  app.set_version_flag("--version", "rodelak " RODELAK_VERSION);

  struct Entry {
    const Command* command;
    CLI::App* app;
    std::unique_ptr<Inputs> inputs;
  };
  std::vector<Entry> entries;
  entries.reserve(kCommandCount);
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const Command& c = kCommands[i];
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->footer(c.description);
    entries.push_back({&c, sub, std::make_unique<Inputs>(sub)});
    Inputs& in = *entries.back().inputs;
    c.define(in);
    in.flag("--json", "one JSON object on stdout instead of the table");
    if (c.fmax_hz > 0) define_response(in, c);
  }

  // An unknown command is named as one, not as a stray argument.
  if (!args.empty() && (args[0].empty() || args[0][0] != '-') &&
      std::none_of(kCommands, kCommands + kCommandCount,
                   [&](const Command& c) { return args[0] == c.name; }))
    return usage_error("unknown command " + in_quotes(args[0]), "rodelak");

  std::string help = "rodelak";
  if (!args.empty() && args[0][0] != '-') help += " " + args[0];
  try {
    // CLI11 wants the arguments last first. "--vas=" is an empty value;
    // CLI11 would take the next argument as the value instead.
    std::vector<std::string> reversed;
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
      if (a->size() > 2 && a->compare(0, 2, "--") == 0 && a->back() == '=') {
        reversed.push_back("");
        reversed.push_back(a->substr(0, a->size() - 1));
      } else {
        reversed.push_back(*a);
      }
    }
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {0, app.help(), ""};
  } catch (const CLI::CallForVersion& e) {
    return {0, std::string(e.what()) + "\n", ""};
  } catch (const CLI::ExtrasError&) {
    std::vector<std::string> extra = app.remaining(true);
    std::string what = extra.empty() ? "" : extra.front();
    bool option = !what.empty() && what[0] == '-';
    return usage_error(
        (help == "rodelak" ? "" : help.substr(8) + ": ") +
            (option ? "unknown option " : "unexpected argument ") +
            in_quotes(what),
        help);
  } catch (const CLI::ParseError& e) {
    return usage_error(
        (help == "rodelak" ? "" : help.substr(8) + ": ") + e.what(), help);
  }

  for (Entry& e : entries) {
    if (!e.app->parsed()) continue;
    const Command& c = *e.command;
    const Inputs& in = *e.inputs;
    Report r;
    std::vector<double> frequencies;
    const bool response = c.fmax_hz > 0 && in.flag("--response");
    const bool svg = c.fmax_hz > 0 && in.given("--svg");
    try {
      if (c.fmax_hz > 0) frequencies = response_frequencies(in, c);
      c.run(in, r);
    } catch (const BadInput& b) {
      return usage_error(std::string(c.name) + ": " + b.message, help);
    }

    Curves curves;
    if (response || svg) {
      curves.frequencies = frequencies;
      curves.names = r.curve_names;
      for (double f : frequencies) curves.rows.push_back(r.levels(f));
    }
    if (svg) {
      const std::string& file = in.text("--svg");
      std::string picture = response_svg(curves, title_of(args));
      if (int err = platform::write_file(file.c_str(), picture.data(),
                                         picture.size()))
        return {1, "",
                "rodelak: cannot write " + in_quotes(file) + ": " +
                    std::strerror(err) + "\n"};
    }
    if (response) return {0, response_csv(curves), ""};
    return {0, in.flag("--json") ? r.json.dump(2) + "\n" : table(r), ""};
  }
  return usage_error("no command given", "rodelak");
}

int command_line_main(int argc, const char* const argv[]) {
  platform::start();
  CommandOutput o =
      run_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.out.empty() && !platform::write_all(platform::standard_output(),
                                             o.out.data(), o.out.size())) {
    int e = errno ? errno : EIO;
    std::fprintf(stderr, "rodelak: cannot write the results: %s\n",
                 std::strerror(e));
    return o.status == 0 ? 1 : o.status;
  }
  if (!o.err.empty()) std::fputs(o.err.c_str(), stderr);
  return o.status;
}
