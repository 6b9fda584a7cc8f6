#include <algorithm>
#include <optional>
#include <utility>

#include "formats/netlist.h"
#include "formats/spice_number.h"

std::string replace_part_values(std::string_view text,
                                const std::vector<PartValueEdit>& edits) {
  // Where each line starts.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  struct Span {
    std::size_t begin, end;
    std::string value;
  };
  std::vector<Span> spans;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  for (const PartValueEdit& e : edits) {
    int field = 0;
    bool found = false;
    std::optional<std::pair<std::size_t, std::size_t>> last_field;
    for (std::size_t l = std::size_t(e.line - 1); l < starts.size() && !found;
         ++l) {
      std::size_t b = starts[l];
      std::size_t end = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
      end = std::min(end, text.find(';', b));
      while (b < end && (text[b] == ' ' || text[b] == '\t')) ++b;
      if (l != std::size_t(e.line - 1)) {
        // Blank and comment lines may stand between continuations.
        if (b >= end || text[b] == '\r' || text[b] == '*') continue;
        if (text[b] != '+') break;
        ++b;
      }
      for (std::size_t i = b; i < end && !found;) {
        if (separator(text[i]) || text[i] == '\r') {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < end && !separator(text[j]) && text[j] != '\r') ++j;
        const bool last = e.field < 0;
        if (last) last_field = {i, j};
        if (!last && field++ == e.field) {
          std::string_view old = text.substr(i, j - i);
          std::string value = e.value;
          const SpiceNumber n = scan_spice_number(old);
          std::string_view letters =
              n.error == SpiceNumber::kNone ? old.substr(n.letters) : "";
          const char last = value.empty() ? 0 : value.back();
          const bool suffixed =
              (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
          if (!letters.empty() &&
              (suffixed || std::string("tgkmunpfTGKMUNPF").find(letters[0]) ==
                               std::string::npos))
            value += letters;
          spans.push_back({i, j, value});
          found = true;
        }
        i = j;
      }
    }
    // The last field: a KEY= before its value stays.
    if (e.field < 0 && last_field) {
      const auto [i, j] = *last_field;
      const std::size_t eq = text.substr(i, j - i).find('=');
      spans.push_back(
          {eq == std::string_view::npos ? i : i + eq + 1, j, e.value});
    }
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string out;
  std::size_t at = 0;
  for (const Span& s : spans) {
    out.append(text.substr(at, s.begin - at));
    out += s.value;
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}
