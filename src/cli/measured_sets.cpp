#include "cli/measured_sets.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "acoustics/acoustics.h"
#include "formats/decimal.h"
#include "formats/text.h"
#include "platform/platform.h"

namespace {

// "hor" or "ver" and the angle of a file named "STEM hor A.frd"; false for
// another name.
bool set_file_name(const std::string& name, const std::string& stem,
                   bool& horizontal, double& angle_deg) {
  const std::size_t head = stem.size() + 5, tail = 4;
  if (name.size() <= head + tail || name.compare(0, stem.size(), stem) != 0)
    return false;
  const std::string plane = lower(name.substr(stem.size(), 5));
  if (plane != " hor " && plane != " ver ") return false;
  if (lower(name.substr(name.size() - tail)) != ".frd") return false;
  const std::string angle = name.substr(head, name.size() - head - tail);
  if (!whole_decimal(angle, angle_deg) || !std::isfinite(angle_deg))
    return false;
  horizontal = plane == " hor ";
  return true;
}

const MeasuredSetFile* at_zero(const std::vector<MeasuredSetFile>& plane) {
  for (const MeasuredSetFile& f : plane)
    if (f.angle_deg == 0) return &f;
  return nullptr;
}

std::vector<MeasuredResponse> on_own_grid(
    const std::vector<MeasuredSetFile>& plane) {
  std::vector<MeasuredResponse> out;
  for (const MeasuredSetFile& f : plane) {
    MeasuredResponse r{in_quotes(f.curve.file), f.angle_deg, {}, {}};
    for (const MeasurementPoint& p : f.curve.curve.points()) {
      r.f_hz.push_back(p.f_hz);
      r.h.push_back(
          std::polar(std::pow(10.0, p.value / 20), p.phase_deg * (kPi / 180)));
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

const LoadCurve& MeasuredSet::on_axis() const {
  const MeasuredSetFile* zero = at_zero(horizontal);
  return zero ? zero->curve : at_zero(vertical)->curve;
}

MeasuredSet read_measured_set(const std::string& circuit_file,
                              const std::string& prefix, PointBudget& budget) {
  namespace fs = std::filesystem;
  const fs::path path =
      fs::u8path(platform::file_path_to_working(circuit_file, prefix));
  const std::string folder = path.parent_path().u8string();
  const std::string stem = path.filename().u8string();
  const std::string what = "frdset " + in_quotes(prefix);
  std::vector<std::string> names;
  if (const int err =
          platform::list_folder(folder, kMeasuredSetMaxEntries, names))
    throw BadInput{
        what + ": its folder " + in_quotes(folder.empty() ? "." : folder) +
        " " +
        (err == E2BIG
             ? "holds more than " + std::to_string(kMeasuredSetMaxEntries) +
                   " entries"
             : "cannot be listed: " + std::string(std::strerror(err)))};
  std::sort(names.begin(), names.end());
  MeasuredSet set;
  std::size_t count = 0;
  for (const std::string& name : names) {
    bool horizontal;
    double angle;
    if (stem.empty() || !set_file_name(name, stem, horizontal, angle)) continue;
    if (++count > kMeasuredSetMaxFiles)
      throw BadInput{what + ": more than " +
                     std::to_string(kMeasuredSetMaxFiles) + " files"};
    const std::string file = (path.parent_path() / fs::u8path(name)).u8string();
    MeasuredSetFile f{angle,
                      read_load_curve(file, MeasurementKind::kFrd, budget)};
    (horizontal ? set.horizontal : set.vertical).push_back(std::move(f));
  }
  if (count == 0)
    throw BadInput{what + ": no files " + in_quotes(prefix + " hor A.frd") +
                   " or " + in_quotes(prefix + " ver A.frd") +
                   " (A in degrees)"};
  const MeasuredSetFile* h0 = at_zero(set.horizontal);
  const MeasuredSetFile* v0 = at_zero(set.vertical);
  if (!h0 && !v0)
    throw BadInput{what + ": no file at 0 degrees, " +
                   in_quotes(prefix + " hor 0.frd") + " or " +
                   in_quotes(prefix + " ver 0.frd")};
  if (std::optional<std::string> why = measured_set_refusal(
          on_own_grid(set.horizontal), on_own_grid(set.vertical)))
    throw BadInput{what + ": " + *why};
  // One 0-degree file for both planes where only one is given.
  if (!h0) set.horizontal.push_back(*v0);
  if (!v0) set.vertical.push_back(*h0);
  return set;
}

std::vector<MeasuredResponse> measured_plane_on(
    const std::vector<MeasuredSetFile>& plane,
    const std::vector<double>& f_hz) {
  std::vector<MeasuredResponse> out;
  for (const MeasuredSetFile& f : plane) {
    MeasuredResponse r{f.curve.file, f.angle_deg, f_hz, {}};
    for (double hz : f_hz) r.h.push_back(f.curve.curve.complex_at(hz));
    out.push_back(std::move(r));
  }
  return out;
}
