#include "formats/datasheet.h"

#include <gtest/gtest.h>

#include <string>

#include "drivers.h"

namespace {

DatasheetReading Read(const std::string& text) {
  return read_datasheet(text, "drv.json");
}

// Every value of `p` against the one expected; nullopt for not given.
void ExpectParameters(const DriverParameters& p, const DriverParameters& e) {
  EXPECT_EQ(p.fs_hz, e.fs_hz);
  EXPECT_EQ(p.qes, e.qes);
  EXPECT_EQ(p.qms, e.qms);
  EXPECT_EQ(p.qts, e.qts);
  EXPECT_EQ(p.vas_l, e.vas_l);
  EXPECT_EQ(p.re_ohm, e.re_ohm);
  EXPECT_EQ(p.le_mh, e.le_mh);
  EXPECT_EQ(p.sd_cm2, e.sd_cm2);
  EXPECT_EQ(p.bl_tm, e.bl_tm);
  EXPECT_EQ(p.mms_g, e.mms_g);
  EXPECT_EQ(p.cms_mm_per_n, e.cms_mm_per_n);
  EXPECT_EQ(p.rms_kg_s, e.rms_kg_s);
  EXPECT_EQ(p.xmax_mm, e.xmax_mm);
  EXPECT_EQ(p.pe_w, e.pe_w);
}

DriverParameters Sample() {
  DriverParameters e;
  e.re_ohm = 5.72;
  e.le_mh = 0.91;
  e.bl_tm = 9.8;
  e.mms_g = 35.8;
  e.cms_mm_per_n = 0.9;
  e.rms_kg_s = 2;
  e.sd_cm2 = 220;
  e.fs_hz = 28;
  e.qes = 0.38;
  e.qms = 3.1;
  e.qts = 0.34;
  e.vas_l = 62;
  e.xmax_mm = 7.5;
  e.pe_w = 100;
  return e;
}

TEST(ReadDatasheet, NumbersAndTheirNeighbours) {
  // l3 is Le; le and leb belong to another inductance model, and the other
  // keys are not read, nested ones with the names of known keys neither.
  DatasheetReading r = Read(R"({
  "brand": "Acme", "model": "W8-220",
  "re": 5.72, "l3": 0.91, "le": 1.7, "leb": 0.4, "ke": 0.02, "rss": 12,
  "bl": 9.8, "mms": 35.8, "cms": 0.9, "rms": 2, "sd": 220,
  "fs": 28, "qes": 0.38, "qms": 3.1, "qts": 0.34, "vas": 62,
  "xmax": 7.5, "pe": 100, "cs": 344.8, "rho": 1.18,
  "z": 8, "comments": "ts1", "extra": {"re": -1, "fs": "bad"}, "list": [1, "x"]
})");
  ASSERT_TRUE(r.datasheet) << r.error;
  EXPECT_EQ(r.error, "");
  ExpectParameters(r.datasheet->parameters, Sample());
  EXPECT_EQ(r.datasheet->c_m_s, 344.8);
  EXPECT_EQ(r.datasheet->rho_kg_m3, 1.18);
  EXPECT_EQ(r.datasheet->brand, "Acme");
  EXPECT_EQ(r.datasheet->model, "W8-220");
}

TEST(ReadDatasheet, NumbersWrittenAsStrings) {
  DatasheetReading r = Read(
      "{\"re\":\"5.72\",\"l3\":\" 0.91 \",\"lambda\":\"x\",\"bl\":\"+9.8\","
      "\"mms\":\"3.58e1\",\"cms\":\".9\",\"rms\":\"2\",\"sd\":\"220\","
      "\"fs\":\"28.0\",\"qes\":\"0.38\",\"qms\":\"3.1\",\"qts\":\"0.34\","
      "\"vas\":\"62\",\"xmax\":\"7.5\",\"pe\":\"100\",\"cs\":\"344.8\","
      "\"rho\":\"1.18\",\"brand\":7}");
  ASSERT_TRUE(r.datasheet) << r.error;
  ExpectParameters(r.datasheet->parameters, Sample());
  EXPECT_EQ(r.datasheet->c_m_s, 344.8);
  EXPECT_EQ(r.datasheet->rho_kg_m3, 1.18);
  EXPECT_EQ(r.datasheet->brand, "");
  EXPECT_EQ(r.datasheet->model, "");
}

TEST(ReadDatasheet, ZeroNullAndEmptyAreNotGiven) {
  // And a later duplicate replaces an earlier bad value.
  DatasheetReading r = Read(
      R"({"re": 0, "fs": "0", "qes": null, "qms": "", "vas": "  ", "sd": 0.0,
          "bl": "-0", "cs": 0, "rho": "0.000", "mms": "bad", "mms": 12})");
  ASSERT_TRUE(r.datasheet) << r.error;
  DriverParameters e;
  e.mms_g = 12;
  ExpectParameters(r.datasheet->parameters, e);
  EXPECT_FALSE(r.datasheet->c_m_s);
  EXPECT_FALSE(r.datasheet->rho_kg_m3);
}

TEST(ReadDatasheet, BadFilesAreNamedWithWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      // Line and column of the byte where reading stopped, counted by hand.
      {"{\n  \"re\": 5,7\n}", "not JSON: syntax error at line 2, column 11"},
      {"{\"re\": 5.72} x", "not JSON: syntax error at line 1, column 14"},
      {"{\"re\": 5.72,\n", "not JSON: the text ends early at line 2, column 1"},
      {"{\"model\": \"W\xff\"}", "not JSON: syntax error at line 1, column 13"},
      {" \n", "empty, not JSON"},
      {"[{\"re\": 5.72}]", "not a JSON object but an array"},
      {"5.72", "not a JSON object but a number"},
      {"\"re\"", "not a JSON object but a string"},
      {"{\"re\": -5.72}", "key \"re\": -5.72 is negative"},
      {"{\"re\": \" -5.72\"}", "key \"re\": \" -5.72\" is negative"},
      {"{\"fs\": \"nan\"}", "key \"fs\": \"nan\" is not a finite number"},
      {"{\"fs\": \"-inf\"}", "key \"fs\": \"-inf\" is not a finite number"},
      {"{\"re\": \"5,72\"}", "key \"re\": \"5,72\" is not a number"},
      {"{\"re\": \"5.72 ohm\"}", "key \"re\": \"5.72 ohm\" is not a number"},
      {"{\"re\": \"+-5\"}", "key \"re\": \"+-5\" is not a number"},
      {"{\"re\": \"0x10\"}", "key \"re\": \"0x10\" is not a number"},
      {"{\"qts\": true}", "key \"qts\": true is not a number"},
      {"{\"sd\": [220]}", "key \"sd\": an array is not a number"},
      {"{\"cs\": {\"value\": 343}}", "key \"cs\": an object is not a number"},
      {"{\"vas\": 1e999}", "key \"vas\": 1e999 is out of range"},
      {"{\"vas\": \"1e999\"}", "key \"vas\": \"1e999\" is out of range"},
      // Too large for a double where it is not read: nlohmann stops there.
      {"{\"z\":\n  -2e400}", "number -2e400 out of range at line 2, column 3"},
      // Quoted values are cut after 40 bytes, between UTF-8 characters:
      // 39 letters and a two-byte e acute.
      {"{\"re\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa9\"}",
       "key \"re\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" is not a "
       "number"},
      {"{\"re\": \"5\\\"7\"}", "key \"re\": \"5\\\"7\" is not a number"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    DatasheetReading r = Read(k.text);
    EXPECT_EQ(r.error, std::string("'drv.json': ") + k.error);
    EXPECT_FALSE(r.datasheet);
  }
}

TEST(DatasheetText, KeysInOrderAsStrings) {
  Driver d;
  d.re_ohm = 6;
  d.le_mh = 0.5;
  d.bl_tm = 7.25;
  d.mms_g = 1.0 / 3;
  d.cms_mm_per_n = 0.1 + 0.2;
  d.rms_kg_s = 1e-5;
  d.sd_cm2 = 130;
  d.fs_hz = 45;
  d.qes = 0.5;
  d.qms = 2;
  d.qts = 0.4;
  d.vas_l = 20;
  d.pe_w = 60;
  Air air;
  air.c_m_s = 344;
  air.rho_kg_m3 = 1.2;
  // The shortest round-trip forms of 1/3 and 0.1 + 0.2, as Python's repr
  // writes them.
  EXPECT_EQ(datasheet_text(d, air, "Acme \"Pro\"", "T-1"),
            R"({
  "re": "6",
  "l3": "0.5",
  "bl": "7.25",
  "mms": "0.3333333333333333",
  "cms": "0.30000000000000004",
  "rms": "1e-05",
  "sd": "130",
  "fs": "45",
  "qes": "0.5",
  "qms": "2",
  "qts": "0.4",
  "vas": "20",
  "pe": "60",
  "cs": "344",
  "rho": "1.2",
  "brand": "Acme \"Pro\"",
  "model": "T-1",
  "comments": "ts1"
}
)");
}

// Every field of `a` and `b` the same to the last bit.
void ExpectSameDriver(const Driver& a, const Driver& b) {
  EXPECT_EQ(a.fs_hz, b.fs_hz);
  EXPECT_EQ(a.qes, b.qes);
  EXPECT_EQ(a.qms, b.qms);
  EXPECT_EQ(a.qts, b.qts);
  EXPECT_EQ(a.vas_l, b.vas_l);
  EXPECT_EQ(a.re_ohm, b.re_ohm);
  EXPECT_EQ(a.le_mh, b.le_mh);
  EXPECT_EQ(a.sd_cm2, b.sd_cm2);
  EXPECT_EQ(a.bl_tm, b.bl_tm);
  EXPECT_EQ(a.mms_g, b.mms_g);
  EXPECT_EQ(a.cms_mm_per_n, b.cms_mm_per_n);
  EXPECT_EQ(a.rms_kg_s, b.rms_kg_s);
  EXPECT_EQ(a.xmax_mm, b.xmax_mm);
  EXPECT_EQ(a.pe_w, b.pe_w);
  EXPECT_EQ(a.voice_coil, b.voice_coil);
  EXPECT_EQ(a.leb_mh, b.leb_mh);
  EXPECT_EQ(a.ke_sh, b.ke_sh);
  EXPECT_EQ(a.rss_ohm, b.rss_ohm);
  EXPECT_EQ(a.l2_mh, b.l2_mh);
  EXPECT_EQ(a.r2_ohm, b.r2_ohm);
  EXPECT_EQ(a.creep, b.creep);
}

// The driver and air that `text` reads back as, completed.
Driver ReadBack(const std::string& text, Air& air) {
  DatasheetReading r = Read(text);
  EXPECT_TRUE(r.datasheet) << r.error;
  if (!r.datasheet) return Driver{};
  air = Air{};
  if (r.datasheet->rho_kg_m3) air.rho_kg_m3 = *r.datasheet->rho_kg_m3;
  if (r.datasheet->c_m_s) air.c_m_s = *r.datasheet->c_m_s;
  DriverCompletion c = complete_driver(r.datasheet->parameters, air);
  EXPECT_TRUE(c.driver) << c.error;
  EXPECT_TRUE(c.mismatches.empty());
  return c.driver.value_or(Driver{});
}

TEST(DatasheetText, ReadsBackAsTheSameDriver) {
  Air air;
  air.rho_kg_m3 = 1.1839;
  air.c_m_s = 346.13;
  DriverParameters p = woofer_parameters();
  Driver d = *complete_driver(p, air).driver;
  Air back;
  ExpectSameDriver(
      ReadBack(datasheet_text(d, air, "Acme", "W8 \xc3\xa9"), back), d);
  EXPECT_EQ(back.rho_kg_m3, air.rho_kg_m3);
  EXPECT_EQ(back.c_m_s, air.c_m_s);
  DatasheetReading heading =
      Read(datasheet_text(d, air, "Acme", "W8 \xc3\xa9"));
  ASSERT_TRUE(heading.datasheet) << heading.error;
  EXPECT_EQ(heading.datasheet->brand, "Acme");
  EXPECT_EQ(heading.datasheet->model, "W8 \xc3\xa9");

  // Without Le, Xmax and Pe: l3 is written as 0, the others left out.
  d.le_mh = 0;
  d.xmax_mm.reset();
  d.pe_w.reset();
  std::string text = datasheet_text(d, air, "", "");
  EXPECT_EQ(text.find("xmax"), std::string::npos);
  EXPECT_EQ(text.find("\"pe\""), std::string::npos);
  ExpectSameDriver(ReadBack(text, back), d);
}

TEST(DatasheetText, DriverFromTheMechanicalSetSettlesAfterOneReading) {
  // Read back, the small-signal set is used: its values come back exactly,
  // the mechanical ones re-derived within rounding; from then on the driver
  // reads back unchanged.
  DriverParameters p = mechanical_parameters();
  Air air;
  Driver d = *complete_driver(p, air).driver;
  Air back;
  Driver once = ReadBack(datasheet_text(d, air, "", ""), back);
  EXPECT_EQ(once.fs_hz, d.fs_hz);
  EXPECT_EQ(once.qes, d.qes);
  EXPECT_EQ(once.qms, d.qms);
  EXPECT_EQ(once.qts, d.qts);
  EXPECT_EQ(once.vas_l, d.vas_l);
  EXPECT_NEAR(once.bl_tm, d.bl_tm, 1e-14 * d.bl_tm);
  EXPECT_NEAR(once.mms_g, d.mms_g, 1e-14 * d.mms_g);
  EXPECT_NEAR(once.cms_mm_per_n, d.cms_mm_per_n, 1e-14 * d.cms_mm_per_n);
  EXPECT_NEAR(once.rms_kg_s, d.rms_kg_s, 1e-14 * d.rms_kg_s);
  ExpectSameDriver(ReadBack(datasheet_text(once, air, "", ""), back), once);
}

// The voice coil's keys: the model they make, or what a partial set lacks.
// In a file with the semi model's four keys, le is its parallel Le and l3
// stays the series one, which the semi model does not use.
TEST(ReadDatasheet, VoiceCoilKeys) {
  using Model = VoiceCoil::Model;
  const std::optional<double> none;
  const struct {
    const char* text;
    Model model;
    std::optional<double> l3, leb, le, ke, rss, l2, r2, creep;
    const char* error;
  } cases[] = {
      {R"({"l3": 0.9})", Model::kSimple, 0.9, none, none, none, none, none,
       none, none, ""},
      {R"({"l3": 0.9, "leb": "0.2", "le": 1.1, "ke": 0.04, "rss": 15})",
       Model::kSemi, 0.9, 0.2, 1.1, 0.04, 15, none, none, none, ""},
      {R"({"l3": 0.3, "l2": 0.8, "r2": "4", "creep": 0.05})", Model::kL2R2, 0.3,
       none, none, none, none, 0.8, 4, 0.05, ""},
      // As the public files write a model they do not give: zeros.
      {R"({"l3": 0.9, "leb": 0, "le": "0", "ke": null, "rss": "", "l2": 0})",
       Model::kSimple, 0.9, none, none, none, none, none, none, none, ""},
      // Another suspension model's keys, ignored.
      {R"({"lambda": 0.3, "beta": 2, "c0": 1, "r0": 2, "f0": 3})",
       Model::kSimple, none, none, none, none, none, none, none, none, ""},
      {R"({"l3": 0.9, "le": 1.1})", Model::kSimple, none, none, none, none,
       none, none, none, none,
       "missing for the semi voice-coil model: leb, ke, rss (it takes leb, "
       "le, ke and rss)"},
      {R"({"leb": 0.2, "ke": 0.04, "rss": 15})", Model::kSimple, none, none,
       none, none, none, none, none, none,
       "missing for the semi voice-coil model: le (it takes leb, le, ke and "
       "rss)"},
      {R"({"r2": 4})", Model::kSimple, none, none, none, none, none, none, none,
       none, "missing for the l2r2 voice-coil model: l2 (it takes l2 and r2)"},
      {R"({"leb": 0.2, "le": 1.1, "ke": 0.04, "rss": 15, "l2": 0.8})",
       Model::kSimple, none, none, none, none, none, none, none, none,
       "the semi voice-coil model's leb, le, ke, rss and the l2r2 model's l2 "
       "are both given; give one model"},
      {R"({"creep": "1"})", Model::kSimple, none, none, none, none, none, none,
       none, none, "key \"creep\": 1 is not below 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DatasheetReading r = Read(c.text);
    if (*c.error) {
      EXPECT_EQ(r.error, std::string("'drv.json': ") + c.error);
      EXPECT_FALSE(r.datasheet);
      continue;
    }
    ASSERT_TRUE(r.datasheet) << r.error;
    const DriverParameters& p = r.datasheet->parameters;
    EXPECT_EQ(choose_voice_coil(p, "").model, c.model);
    EXPECT_EQ(p.le_mh, c.l3);
    EXPECT_EQ(p.leb_mh, c.leb);
    EXPECT_EQ(p.semi_le_mh, c.le);
    EXPECT_EQ(p.ke_sh, c.ke);
    EXPECT_EQ(p.rss_ohm, c.rss);
    EXPECT_EQ(p.l2_mh, c.l2);
    EXPECT_EQ(p.r2_ohm, c.r2);
    EXPECT_EQ(p.creep, c.creep);
  }
}

// Each model is written with its own keys only, and reads back as the same
// driver.
TEST(DatasheetText, EachVoiceCoilModelReadsBack) {
  Air air;
  const struct {
    void (*give)(DriverParameters&);
    const char* keys;  // the voice coil's keys as written, after re
  } cases[] = {
      {[](DriverParameters& p) {
         p.leb_mh = 0.2;
         p.semi_le_mh = 1.1;
         p.ke_sh = 0.04;
         p.rss_ohm = 15;
         p.creep = 0.06;
       },
       R"("leb": "0.2",
  "le": "1.1",
  "ke": "0.04",
  "rss": "15",
  "bl")"},
      {[](DriverParameters& p) {
         p.le_mh = 0.3;
         p.l2_mh = 0.8;
         p.r2_ohm = 4;
       },
       R"("l3": "0.3",
  "l2": "0.8",
  "r2": "4",
  "bl")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    DriverParameters p = woofer_parameters();
    c.give(p);
    const DriverCompletion done = complete_driver(p, air);
    ASSERT_TRUE(done.driver) << done.error;
    const std::string text = datasheet_text(*done.driver, air, "", "");
    EXPECT_NE(text.find(std::string("\"re\": \"5.8\",\n  ") + c.keys),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"creep\"") != std::string::npos,
              done.driver->creep != 0);
    Air back;
    ExpectSameDriver(ReadBack(text, back), *done.driver);
  }
}

}  // namespace
