#include "formats/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string shortest_text(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

namespace {

// A character's advance in em, as the widest common sans-serif (DejaVu
// Sans) sets it, a little generous; any other character as a wide one.
double advance_em(unsigned char c) {
  if (c >= 0x80) return 0.75;
  switch (c) {
    case 'i':
    case 'j':
    case 'l':
    case '\'':
    case '|':
      return 0.29;
    case ' ':
    case '.':
    case ',':
    case ':':
    case ';':
    case '!':
    case '/':
    case '\\':
    case 'I':
    case 'f':
    case '`':
      return 0.36;
    case 't':
    case 'r':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '-':
      return 0.42;
    case 'm':
    case 'M':
    case 'W':
    case '%':
    case '@':
      return 1.0;
    case 'w':
    case '=':
    case '<':
    case '>':
    case '+':
    case '~':
    case '&':
    case '#':
    case '*':
      return 0.85;
    default:
      return c >= 'A' && c <= 'Z' ? 0.78 : 0.65;
  }
}

// The code points of `text`, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80 || out.empty())
      out.emplace_back(1, c);
    else
      out.back() += c;
  return out;
}

double width_em(const std::vector<std::string>& chars, std::size_t from,
                std::size_t to) {
  double em = 0;
  for (std::size_t i = from; i < to; ++i)
    em += advance_em(static_cast<unsigned char>(chars[i][0]));
  return em;
}

// `chars` broken into lines of at most `line_em` each: at the last space
// that fits, else (one long word) at the last character that does. The
// spaces broken at are dropped.
std::vector<std::pair<std::size_t, std::size_t>> wrapped(
    const std::vector<std::string>& chars, double line_em) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t begin = 0;
  while (begin < chars.size()) {
    std::size_t end = begin, space = 0;
    double em = 0;
    while (end < chars.size()) {
      const double next = em + width_em(chars, end, end + 1);
      if (next > line_em && end > begin) break;
      if (chars[end] == " " && end > begin) space = end;
      em = next, ++end;
    }
    if (end < chars.size() && space > begin) end = space;
    lines.emplace_back(begin, end);
    begin = end;
    if (begin < chars.size() && chars[begin] == " ") ++begin;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& chars, std::size_t from,
                   std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += chars[i];
  return s;
}

}  // namespace

std::string title_text(const std::string& title, int picture_width) {
  const std::vector<std::string> chars = characters(title);
  const double room = picture_width - 40.0;
  const double em = width_em(chars, 0, chars.size());
  const std::string x = std::to_string(picture_width / 2);
  auto head = [&](const char* y, int size) {
    return "<text class=\"title\" x=\"" + x + "\" y=\"" + y +
           "\" text-anchor=\"middle\" font-size=\"" + std::to_string(size) +
           "\">";
  };
  // One line: 15 px, or as large as fits down to the labels' 13 px.
  const int size = int(std::clamp(std::floor(room / std::max(em, 1e-9)),
                                  double(kLabelPx), 15.0));
  if (size * em <= room)
    return head("26", size) + xml_escaped(title) + "</text>\n";
  // Two lines at 13 px; what does not fit them, smaller.
  int two = kLabelPx;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (;; --two) {
    lines = wrapped(chars, room / two);
    if (lines.size() <= 2 || two == 1) break;
  }
  std::string s = head("20", two);
  for (std::size_t k = 0; k < lines.size(); ++k)
    s += "<tspan x=\"" + x + "\" " +
         (k == 0 ? std::string("y=\"20\"")
                 : "dy=\"" + std::to_string(two + 3) + "\"") +
         ">" + xml_escaped(joined(chars, lines[k].first, lines[k].second)) +
         "</tspan>";
  return s + "</text>\n";
}

std::string frequency_label(double f) {
  if (f >= 1e3) return shortest_text(f / 1e3) + "k";
  return shortest_text(f);
}

DbAxis db_axis(double high, double low) {
  DbAxis a;
  a.top = std::ceil((high + 0.5) / 5) * 5;
  a.bottom = std::max(std::floor(low / 10) * 10, a.top - 60);
  if (a.bottom >= a.top - 10) a.bottom = a.top - 10;
  a.step = a.top - a.bottom > 30 ? 10 : 5;
  return a;
}

std::vector<FrequencyLine> frequency_lines(double fmin, double fmax) {
  std::vector<FrequencyLine> lines;
  for (double decade = std::pow(10.0, std::floor(std::log10(fmin)));
       decade <= fmax; decade *= 10)
    for (int k = 1; k < 10; ++k) {
      double f = decade * k;
      if (f < fmin * (1 - 1e-9) || f > fmax * (1 + 1e-9)) continue;
      lines.push_back({f, k == 1});
    }
  return lines;
}

void append_coordinate(std::string& s, double v) {
  char buf[400];
  char* end;
  double tenths = std::round(v * 10);
  if (std::abs(tenths) < 1e15) {
    auto t = static_cast<long long>(tenths);
    end = buf;
    if (t < 0) {
      *end++ = '-';
      t = -t;
    }
    end = std::to_chars(end, buf + sizeof buf, t / 10).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + t % 10);
  } else {
    end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1)
              .ptr;
  }
  s.append(buf, end);
}

std::string coordinate(double v) {
  std::string s;
  append_coordinate(s, v);
  return s;
}
