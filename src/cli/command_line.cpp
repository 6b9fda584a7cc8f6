#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "acoustics/response.h"
#include "cli/commands.h"
#include "cli/response_options.h"
#include "cli/version.h"
#include "formats/csv.h"
#include "formats/svg.h"
#include "platform/platform.h"

namespace {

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

std::string cannot_write(const std::string& file, int err) {
  return "rodelak: cannot write " + in_quotes(file) + ": " +
         std::strerror(err) + "\n";
}

// An output named by its option, or by its file alone.
std::string output_name(const Report::Output& o) {
  return o.option.empty() ? in_quotes(o.file)
                          : o.option + " " + in_quotes(o.file);
}

// Why `outputs` cannot be written without destroying what the run read or
// wrote: an output that is the same file as an input (but the one it may
// replace) or as another output. Devices are written in place and may be
// named more than once.
std::optional<std::string> output_clash(
    const std::vector<Report::Output>& outputs,
    const std::vector<std::string>& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Report::Output& o = outputs[i];
    if (platform::is_device(o.file)) continue;
    for (const std::string& input : inputs) {
      if (!platform::same_file(o.file, input)) continue;
      if (!o.may_replace.empty() && platform::same_file(o.may_replace, input))
        continue;
      return output_name(o) + ": would replace the input " + in_quotes(input) +
             "; write to another file";
    }
    for (std::size_t j = 0; j < i; ++j)
      if (platform::same_file(o.file, outputs[j].file))
        return output_name(o) + ": " + output_name(outputs[j]) +
               " writes the same file; give each output its own";
  }
  return std::nullopt;
}

// Writes every output or none; the message when they could not be written.
// Their texts are moved into the files written.
std::optional<std::string> write_outputs(std::vector<Report::Output> outputs) {
  for (const Report::Output& o : outputs)
    if (int err = platform::may_write(o.file)) return cannot_write(o.file, err);
  std::vector<platform::FileToWrite> files;
  for (Report::Output& o : outputs)
    files.push_back({o.file, std::move(o.contents)});
  std::size_t failed = 0;
  if (int err = platform::write_files(files, failed))
    return cannot_write(files[failed].name, err);
  return std::nullopt;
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
    // Only a command named in the arguments needs its options: declaring
    // them all would be most of a call's time.
    if (std::find(args.begin(), args.end(), c.name) == args.end()) continue;
    Inputs& in = *entries.back().inputs;
    c.define(in);
    in.flag("--json", "one JSON object on stdout instead of the table");
    if (c.fmax_hz > 0) define_response_options(in, c.fmin_hz, c.fmax_hz);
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
    r.invocation = title_of(args);
    const bool response = c.fmax_hz > 0 && in.flag("--response");
    const bool svg = c.fmax_hz > 0 && in.given("--svg");
    InputFiles read;
    Curves curves;
    try {
      if (c.fmax_hz > 0)
        r.frequencies = response_grid(in, c.fmin_hz, c.fmax_hz);
      c.run(in, r);
      if ((response && !r.output) || (svg && !r.picture))
        curves = response_curves(r);
    } catch (const BadInput& b) {
      return usage_error(
          b.located ? b.message : std::string(c.name) + ": " + b.message, help);
    }

    std::string warnings;
    for (const std::string& w : r.warnings)
      warnings += "rodelak: warning: " + w + "\n";
    // The files' texts are moved, not copied: only their writing needs them.
    std::vector<Report::Output> outputs = std::move(r.outputs);
    if (svg)
      outputs.push_back(
          {"--svg", in.text("--svg"),
           r.picture ? *r.picture : response_svg(curves, title_of(args))});
    if (std::optional<std::string> clash = output_clash(outputs, read.files()))
      return usage_error(std::string(c.name) + ": " + *clash, help);
    if (std::optional<std::string> refused = write_outputs(std::move(outputs)))
      return {1, "", warnings + *refused};
    if (r.output) return {0, *r.output, warnings};
    if (response) return {0, response_csv(curves), warnings};
    return {0, in.flag("--json") ? json_text(r.json()) + "\n" : table(r),
            warnings};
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
