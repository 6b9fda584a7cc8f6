// The netlist reader: SPICE's syntax, the drivers, and every refusal
// naming its line, with the hints for common mistakes.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/netlist.h"

namespace {

Netlist read_ok(const std::string& text) {
  NetlistReading r = read_netlist(text, "x.cir");
  EXPECT_EQ(r.error, "");
  return r.netlist ? *r.netlist : Netlist{};
}

// A source and a driver around `body`, so that it is a whole circuit.
std::string around(const std::string& body) {
  return "title\nV1 in 0 AC 1\nXd in 0 driver r=8\n" + body;
}

TEST(Netlist, SyntaxAsSpiceHasIt) {
  Netlist n = read_ok(
      "R1 a b 10 is the title, not an element\n"
      "* a comment line\n"
      "v1 IN gnd dc 0 ac 2.83 90 ; the amplifier\n"
      "\n"
      "  r1 in mid 3.3ohm\n"
      "L1,mid,0,0.96mH\n"
      "C1 mid\n"
      "* a comment between a line and its continuation\n"
      "+ 0 12.7UF\n"
      "Xwoofer mid 0 DRIVER zma = w.zma,frd=Woofer.FRD\n"
      "+ vref=2 z=-12.5 Phase=Minimum\n"
      ".AC dec 10 100 10K\n"
      ".end\n"
      "Q1 this line is past the end\n");
  EXPECT_EQ(n.title, "R1 a b 10 is the title, not an element");
  ASSERT_EQ(n.parts.size(), 3u);
  // Nodes by their first spelling; names as written.
  EXPECT_EQ(n.nodes, (std::vector<std::string>{"0", "IN", "mid"}));
  EXPECT_EQ(n.parts[0].name, "r1");
  EXPECT_EQ(n.parts[0].kind, 'R');
  EXPECT_EQ(n.parts[0].a, 1);
  EXPECT_EQ(n.parts[0].b, 2);
  EXPECT_DOUBLE_EQ(n.parts[0].value, 3.3);
  EXPECT_EQ(n.parts[1].kind, 'L');
  EXPECT_EQ(n.parts[1].b, 0);
  EXPECT_DOUBLE_EQ(n.parts[1].value, 0.96e-3);
  EXPECT_EQ(n.parts[2].line, 7);
  EXPECT_DOUBLE_EQ(n.parts[2].value, 12.7e-6);
  EXPECT_EQ(n.sources[0].name, "v1");
  EXPECT_EQ(n.sources[0].plus, 1);
  EXPECT_EQ(n.sources[0].minus, 0);
  EXPECT_EQ(n.sources[0].ac_v, 2.83);
  EXPECT_EQ(n.sources[0].phase_deg, 90);
  ASSERT_EQ(n.drivers.size(), 1u);
  const NetlistDriver& d = n.drivers[0];
  EXPECT_EQ(d.load, NetlistDriver::kZma);
  EXPECT_EQ(d.load_file, "w.zma");
  EXPECT_EQ(d.frd_file, "Woofer.FRD");  // paths keep their case
  EXPECT_EQ(d.vref_v, 2);
  EXPECT_EQ(d.z_mm, -12.5);
  EXPECT_TRUE(d.minimum_phase);
  EXPECT_EQ(d.line, 10);
  ASSERT_TRUE(n.sweep);
  EXPECT_EQ(n.sweep->kind, NetlistSweep::kDec);
  EXPECT_EQ(n.sweep->n, 10);
  EXPECT_EQ(n.sweep->f2_hz, 10000);

  // AC alone is one volt; a bare DC value before it; the defaults.
  Netlist plain = read_ok(
      "t\r\nV1 1 0 5 AC\r\nR1 1 2 1\r\nXt 2 0 driver datasheet=t.json\r\n");
  EXPECT_EQ(plain.sources[0].ac_v, 1);
  EXPECT_EQ(plain.drivers[0].load, NetlistDriver::kDatasheet);
  EXPECT_EQ(plain.drivers[0].vref_v, 2.83);
  EXPECT_FALSE(plain.drivers[0].minimum_phase);
  EXPECT_EQ(plain.drivers[0].z_mm, 0);
  EXPECT_FALSE(plain.sweep);
}

TEST(Netlist, RefusalsNameTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Values.
      {around("R1 in 0 abc\n"), "x.cir:4: R1: 'abc' is not a number"},
      {around("R1 in 0 k10\n"), "x.cir:4: R1: 'k10' is not a number"},
      {around("R1 in 0 10.5.3\n"), "x.cir:4: R1: '10.5.3' is not a number"},
      {around("R1 in 0 inf\n"), "x.cir:4: R1: 'inf' is not a number"},
      {around("R1 in 0 0\n"), "x.cir:4: R1: '0' must be greater than zero"},
      {around("C1 in 0 -1u\n"), "x.cir:4: C1: '-1u' must be greater than zero"},
      {around("L1 in 0 1e999\n"), "x.cir:4: L1: '1e999' is out of range"},
      {around("L1 in 0 1e300t\n"), "x.cir:4: L1: '1e300t' is not finite"},
      // Names, nodes, elements.
      {around("R1 in 0 1\nr1 in 0 2\n"),
       "x.cir:5: a second element named 'r1' (the first is on line 4)"},
      {around("R1 in 0 a 1\n"), "x.cir:4: R1 has 3 nodes; it takes two"},
      {around("R1 in 1\n"), "x.cir:4: R1 has 1 node; it takes two"},
      {around("R1 in 0 4,7\n"),
       "x.cir:4: R1 has 3 nodes; it takes two: Rname n1 n2 OHM; a comma "
       "separates fields, so write 4.7, not 4,7"},
      {around("R1 in in 1\n"), "x.cir:4: R1 connects node 'in' to itself"},
      {around("Q1 in 0 b\n"), "x.cir:4: 'Q1': elements of type Q are not read"},
      {around(".subckt woofer 1 2\n"), "x.cir:4: '.subckt' is not read"},
      {around(".param x=1\n"), "x.cir:4: '.param' is not read"},
      {around(".include w.lib\n"), "x.cir:4: '.include' is not read"},
      {around("R1 in 0 r=1\n"), "x.cir:4: '=' only joins a driver's keys"},
      {"t\n+ R1 1 0 1\n", "x.cir:2: a continuation line '+' with no line"},
      {"t\nR1 1 0 \x01\n", "x.cir:2: not text"},
      {"t\nR1 1 0 1 \xC3\n", "x.cir:2: not text"},
      // The source.
      {"t\nXd 1 0 driver r=8\nR1 1 0 1\n", "x.cir: no voltage source"},
      {around("V2 in 0 AC 1\n"),
       "x.cir:4: V2 closes a loop of voltage sources with V1 (line 2)"},
      {"t\nV1 in 0 DC 1\nXd in 0 driver r=8\n", "x.cir:2: V1 has no AC value"},
      {"t\nV1 in 0 AC 0\nXd in 0 driver r=8\n",
       "x.cir:2: V1 AC: '0' must be greater than zero"},
      {"t\nV1 in 0 AC 1 0 SIN\nXd in 0 driver r=8\n",
       "x.cir:2: V1: unexpected 'SIN'"},
      {"t\nV1 in AC 1\nXd in 0 driver r=8\n",
       "x.cir:2: V1 has 1 node; it takes two: Vname n+ n- [DC x] AC"},
      // A third field before AC is a DC value only when it is a number.
      {"t\nV1 in 0 x AC 1\nXd in 0 driver r=8\n", "x.cir:2: V1 has 3 nodes"},
      // Drivers.
      {"t\nV1 in 0 AC 1\nR1 in 0 8\n", "x.cir: no driver"},
      {around("Xb in 0 woofer zma=w.zma\n"),
       "x.cir:4: Xb: the model 'woofer' is not 'driver'"},
      {around("Xb in 0 1 driver r=8\n"), "x.cir:4: Xb has 3 nodes"},
      {around("Xb driver r=8\n"), "x.cir:4: Xb has 0 nodes"},
      {around("Xb r=8\n"), "x.cir:4: Xb has no model; write Xname n+ n-"},
      {around("Xb in 0 driver r=0\n"),
       "x.cir:4: Xb r: '0' must be greater than zero"},
      {around("Xb in 0 driver r=8 vref=-2\n"),
       "x.cir:4: Xb vref: '-2' must be greater than zero"},
      {around("Xb in 0 driver\n"), "x.cir:4: Xb has no load"},
      {around("Xb in 0 driver r=8 zma=w.zma\n"), "x.cir:4: Xb has two loads"},
      {around("Xb in 0 driver r=8 r=4\n"), "x.cir:4: Xb: r is given twice"},
      {around("Xb in 0 driver r=8 sd=220\n"), "x.cir:4: Xb: unknown key 'sd'"},
      {around("Xb in 0 driver r=8 vref\n"), "x.cir:4: Xb: 'vref' is not KEY="},
      {around("Xb in 0 driver r=8 phase=minimum\n"),
       "x.cir:4: Xb: phase=minimum is the phase of an frd; give frd=FILE"},
      {around("Xb in 0 driver r=8 frd=b.frd phase=min\n"),
       "x.cir:4: Xb: phase 'min' is not 'minimum' or 'measured'"},
      {around("Xb in 0 driver r=8 vref 2 z=1\n"),
       "x.cir:4: Xb: 'vref' is not KEY="},
      {around("Xb in 0 driver r=8 frd=b.frd\n"),
       "x.cir:3: Xd has no frd, but Xb (line 4) has"},
      {around("X in 0 driver r=8\n"), "x.cir:4: a driver needs a name"},
      // The circuit as a whole.
      {around("R1 in far 1\n"),
       "x.cir:4: node 'far' has one connection only, R1"},
      {around("R1 a b 1\nR2 a b 2\n"),
       "x.cir:4: R1 and the elements connected to it have no path"},
      {"t\nV1 a b AC 1\nXd a b driver r=8\n",
       "x.cir: nothing connects to ground"},
      // The sweep.
      {around(".ac dec 10 100\n"), "x.cir:4: write .ac dec|oct|lin N F1 F2"},
      {around(".ac log 10 100 1k\n"), "x.cir:4: .ac: 'log' is not dec"},
      {around(".ac dec 2.5 100 1k\n"), "x.cir:4: .ac N: '2.5' is not a whole"},
      {around(".ac dec 10 1k 100\n"), "x.cir:4: .ac: F2 '100' must be above"},
      {around(".ac dec 1 10 50\n"), "x.cir:4: .ac gives fewer than two"},
      {around(".ac lin 1 10 50\n"), "x.cir:4: .ac gives fewer than two"},
      {around(".ac dec 100k 1 1meg\n"), "x.cir:4: .ac gives more than 100000"},
      {around(".ac dec 10 1 1k\n.ac dec 10 1 1k\n"),
       "x.cir:5: a second .ac line (the first is on line 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NetlistReading r = read_netlist(c.text, "x.cir");
    EXPECT_FALSE(r.netlist);
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
  }

  // The limits: 100 nodes besides ground, 200 parts, 16 drivers; the line
  // that passes one is named. Lines 1 to 3 are the title, V1 and Xd; 'in'
  // and n1 to n99 are 100 nodes, n100 on line 103 one more.
  std::string nodes = around(""), parts = around(""), drivers = around("");
  for (int i = 1; i <= 100; ++i)
    nodes += "R" + std::to_string(i) + " n" + std::to_string(i) + " 0 1\n";
  for (int i = 1; i <= 201; ++i) parts += "R" + std::to_string(i) + " in 0 1\n";
  for (int i = 1; i <= 16; ++i)
    drivers += "Xd" + std::to_string(i) + " in 0 driver r=8\n";
  EXPECT_EQ(read_netlist(nodes, "x.cir").error,
            "x.cir:103: more than 100 nodes besides ground");
  EXPECT_EQ(read_netlist(parts, "x.cir").error,
            "x.cir:204: more than 200 parts");
  EXPECT_EQ(read_netlist(drivers, "x.cir").error,
            "x.cir:19: more than 16 drivers");
}

// A line is UTF-8 (RFC 3629) without control characters but the tab: the
// first and last of each length and of the ranges around the surrogates
// pass; overlong forms, surrogates, beyond U+10FFFF, stray and cut
// sequences do not.
TEST(Netlist, TextIsUtf8AtItsEdges) {
  const struct {
    const char* bytes;
    bool text;
  } cases[] = {
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\t", true},
      {"\xC0\xAF", false},
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},
      {"\x7F", false},
      {"\xC2", false},
      {"\xE0\xA0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const NetlistReading r =
        read_netlist(around("* a" + std::string(c.bytes) + "\n"), "x.cir");
    if (c.text)
      EXPECT_EQ(r.error, "");
    else
      EXPECT_EQ(r.error.substr(0, 16), "x.cir:4: not tex") << r.error;
  }

  // A sequence that the end of the text cuts is not completed by the bytes
  // that happen to lie beyond it.
  const std::string whole = around("* a\xC3\xA9");
  EXPECT_EQ(
      read_netlist(std::string_view(whole).substr(0, whole.size() - 1), "x.cir")
          .error.substr(0, 16),
      "x.cir:4: not tex");
}

// The mistakes a newcomer makes get a hint: a unit after a space, a micro
// sign, a decimal comma; a long field is shown cut.
TEST(Netlist, HintsForCommonMistakes) {
  const std::string lead = "x.cir:4: ";
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"Ct1 in 0 10 uF\n",
       "Ct1 has 3 nodes; it takes two: Cname n1 n2 FARAD; write 10u or 10uF, "
       "without a space"},
      {"L1 in 0 0.5 m\n",
       "L1 has 3 nodes; it takes two: Lname n1 n2 HENRY; write 0.5m, "
       "without a space"},
      {"C1 in 0 4.7 \xC2\xB5"
       "F\n",
       "C1 has 3 nodes; it takes two: Cname n1 n2 FARAD; write 4.7u or "
       "4.7uF, without a space"},
      // A third node is no unit.
      {"R1 in 0 a 1\n", "R1 has 3 nodes; it takes two: Rname n1 n2 OHM"},
      {"R1 in 0 1 ohm\n", "R1 has 3 nodes; it takes two: Rname n1 n2 OHM"},
      {"C1 in 0 10\xC2\xB5"
       "F\n",
       "C1: '10\xC2\xB5"
       "F' is not a number; write u for micro"},
      {"C1 in 0 10\xCE\xBC"
       "F\n",
       "C1: '10\xCE\xBC"
       "F' is not a number; write u for micro"},
      {"C1 in 0 10\xB5"
       "F\n",
       "not text: a control character or a byte that is not UTF-8; write u "
       "for micro, as in 10u"},
      {"Xb in 0 driver r=8,5\n",
       "Xb r: '8,5' is two fields; a comma separates fields, so write 8.5, "
       "not 8,5"},
      {"Xb in 0 driver r=6,05\n",
       "Xb r: '6,05' is two fields; a comma separates fields, so write 6.05, "
       "not 6,05"},
      {"Xb in 0 driver r=8 z=-12,5 frd=b.frd\n",
       "Xb z: '-12,5' is two fields; a comma separates fields, so write "
       "-12.5, not -12,5"},
      {"R1 in 0 " + std::string(1000000, '9') + "x\n",
       "R1: '" + std::string(40, '9') + "...' is out of range"},
      {std::string(100000, 'R') + " in 0 1\n" + std::string(100000, 'R') +
           " in 0 1\n",
       "a second element named '" + std::string(40, 'R') +
           "...' (the first is on line 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    EXPECT_EQ(read_netlist(around(c.body), "x.cir").error,
              c.error.rfind("a second", 0) == 0 ? "x.cir:5: " + c.error
                                                : lead + c.error);
  }

  // The source's value and phase: "2,83" would read as 2 V at 83 degrees.
  EXPECT_EQ(
      read_netlist("t\nV1 in 0 AC 2,83\nXd in 0 driver r=8\n", "x.cir").error,
      "x.cir:2: V1 AC: '2,83' is two fields; a comma separates fields, so "
      "write 2.83, not 2,83");
  EXPECT_EQ(
      read_netlist("t\nV1 in 0 DC 0,5 AC 1\nXd in 0 driver r=8\n", "x.cir")
          .error,
      "x.cir:2: V1 DC: '0,5' is two fields; a comma separates fields, "
      "so write 0.5, not 0,5");
  // Commas alone between the fields are fields, as SPICE reads them; a
  // comma before a key is no decimal comma.
  Netlist csv = read_ok(
      "t\nV1,in,0,AC,2,83\nXd,in,0,driver,r=8,frd=d.frd\n"
      "Xe in 0 driver r=4,frd=e.frd\n");
  EXPECT_EQ(csv.sources[0].ac_v, 2);
  EXPECT_EQ(csv.sources[0].phase_deg, 83);
  EXPECT_EQ(csv.drivers[1].r_ohm, 4);
  EXPECT_EQ(csv.drivers[1].frd_file, "e.frd");
}

// A number too small for a double is zero: a phase or an offset of zero,
// as one just above the smallest subnormal is; no part's value.
TEST(Netlist, AnUnderflowIsZero) {
  Netlist n = read_ok("t\nV1 in 0 AC 1 1e-400\nXd in 0 driver r=8 z=-1e-999\n");
  EXPECT_EQ(n.sources[0].phase_deg, 0);
  EXPECT_EQ(n.drivers[0].z_mm, 0);
  EXPECT_EQ(read_ok("t\nV1 in 0 AC 1 1e-320\nXd in 0 driver r=8\n")
                .sources[0]
                .phase_deg,
            1e-320);
  EXPECT_EQ(read_netlist(around("R1 in 0 1e-400\n"), "x.cir").error,
            "x.cir:4: R1: '1e-400' is out of range");
}

}  // namespace
