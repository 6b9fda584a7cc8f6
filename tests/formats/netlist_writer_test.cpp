// The designed crossover as a circuit file: what the reader reads back is
// the crossover, its networks and its drivers' files.
#include "formats/netlist_writer.h"

#include <gtest/gtest.h>

#include "formats/netlist.h"

namespace {

const NetlistPart& part(const Netlist& n, const std::string& name) {
  for (const NetlistPart& p : n.parts)
    if (p.name == name) return p;
  static const NetlistPart none{"", 0, -1, -1, 0, 0};
  ADD_FAILURE() << "no part " << name;
  return none;
}

TEST(NetlistWriter, ReadsBackAsTheCrossover) {
  CrossoverNetlist c;
  c.title = "crossover --freq 2500\t--zobel\x01";
  c.program = "rodelak 9.9";
  c.crossover = {2,
                 "linkwitz-riley",
                 true,
                 {{Part::kCoil, Part::kSeries, 1.02},
                  {Part::kCapacitor, Part::kShunt, 3.98}},
                 {{Part::kCapacitor, Part::kSeries, 7.96},
                  {Part::kCoil, Part::kShunt, 0.51}}};
  c.zobel = Zobel{5.8, 26.75};
  c.lpad = LPad{2.4, 9.1};
  c.woofer.zma = "../w.zma";
  c.woofer.datasheet = "unused.json";  // a ZMA is the load over it
  c.woofer.frd = "w.frd";
  c.tweeter.datasheet = "/data/t.json";
  c.tweeter.frd = "t.frd";
  const std::string text = crossover_netlist_text(c);
  EXPECT_EQ(text.substr(0, text.find('\n')), "crossover --freq 2500 --zobel ");
  EXPECT_NE(text.find("\n* rodelak 9.9: a starting point for `rodelak "
                      "circuit`, order 2 linkwitz-riley."),
            std::string::npos);

  NetlistReading r = read_netlist(text, "x.cir");
  ASSERT_EQ(r.error, "");
  const Netlist& n = *r.netlist;
  auto node = [&](int i) { return n.nodes[static_cast<std::size_t>(i)]; };
  EXPECT_EQ(n.sources[0].ac_v, 2.83);
  EXPECT_EQ(node(n.sources[0].plus), "in");
  // The woofer: series coil from the amplifier, shunt capacitor, Zobel.
  const NetlistPart& lw = part(n, "Lw1");
  EXPECT_EQ(lw.kind, 'L');
  EXPECT_DOUBLE_EQ(lw.value, 1.02e-3);
  EXPECT_EQ(node(lw.a), "in");
  EXPECT_EQ(node(lw.b), "w1");
  const NetlistPart& cw = part(n, "Cw1");
  EXPECT_DOUBLE_EQ(cw.value, 3.98e-6);
  EXPECT_EQ(node(cw.a), "w1");
  EXPECT_EQ(cw.b, 0);
  EXPECT_DOUBLE_EQ(part(n, "RZw").value, 5.8);
  EXPECT_DOUBLE_EQ(part(n, "CZw").value, 26.75e-6);
  // The tweeter: series capacitor, shunt coil, the L-pad after them.
  EXPECT_DOUBLE_EQ(part(n, "Ct1").value, 7.96e-6);
  EXPECT_DOUBLE_EQ(part(n, "Lt1").value, 0.51e-3);
  const NetlistPart& rs = part(n, "RSt");
  EXPECT_EQ(node(rs.a), "t1");
  EXPECT_EQ(node(rs.b), "tp");
  EXPECT_DOUBLE_EQ(rs.value, 2.4);
  EXPECT_DOUBLE_EQ(part(n, "RPt").value, 9.1);

  ASSERT_EQ(n.drivers.size(), 2u);
  const NetlistDriver& w = n.drivers[0];
  EXPECT_EQ(w.name, "Xwoofer");
  EXPECT_EQ(w.load, NetlistDriver::kZma);
  EXPECT_EQ(w.load_file, "../w.zma");
  EXPECT_EQ(w.frd_file, "w.frd");
  EXPECT_EQ(node(w.a), "w1");
  const NetlistDriver& t = n.drivers[1];
  EXPECT_EQ(t.load, NetlistDriver::kDatasheet);
  EXPECT_EQ(t.load_file, "/data/t.json");
  // Reversed: its n+ on ground.
  EXPECT_EQ(t.a, 0);
  EXPECT_EQ(node(t.b), "tp");

  // Without files, the nominal resistances; without networks, none.
  CrossoverNetlist plain;
  plain.crossover = {1,
                     "butterworth",
                     false,
                     {{Part::kCoil, Part::kSeries, 0.5}},
                     {{Part::kCapacitor, Part::kSeries, 10}}};
  plain.woofer.nominal_ohm = 8;
  plain.tweeter.nominal_ohm = 6.5;
  NetlistReading p = read_netlist(crossover_netlist_text(plain), "p.cir");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.netlist->parts.size(), 2u);
  EXPECT_EQ(p.netlist->drivers[0].r_ohm, 8);
  EXPECT_EQ(p.netlist->drivers[1].r_ohm, 6.5);
  EXPECT_NE(p.netlist->drivers[1].a, 0);
}

TEST(NetlistWriter, PathsThatAFieldHolds) {
  for (const char* good : {"w.zma", "../x/w.zma", "C:/x/w.zma"})
    EXPECT_TRUE(netlist_path_fits(good)) << good;
  for (const char* bad : {"", "a b.zma", "a\tb", "a,b", "a=b", "a;b"})
    EXPECT_FALSE(netlist_path_fits(bad)) << bad;
}

}  // namespace
