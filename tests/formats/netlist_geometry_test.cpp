// The netlist's geometry: the panel, the axis point, the listening distance
// and the drivers' places on the panel, and each refusal naming its line.
#include <gtest/gtest.h>

#include "formats/netlist.h"

namespace {

// A two-way on a panel 0.2 m wide and 0.3 m high, with `extra` lines after.
std::string two_way(const std::string& woofer, const std::string& tweeter,
                    const std::string& extra = ".baffle 200m 0.3\n") {
  return "t\nV1 in 0 AC 1\nXw in 0 driver r=8 " + woofer +
         "\nXt in 0 driver r=6 " + tweeter + "\n" + extra;
}

TEST(NetlistGeometry, ReadsThePanelAndPlaces) {
  NetlistReading r =
      read_netlist(two_way("x=0.1 y=0.1 diameter=130m frd=w.frd",
                           "x=100m y=240m diameter=25m frd=t.frd "
                           "frd_space=HALF",
                           ".BAFFLE 200m 0.3\n.listen 3\n"),
                   "x.cir");
  ASSERT_EQ(r.error, "");
  const Netlist& n = *r.netlist;
  ASSERT_TRUE(n.baffle);
  EXPECT_FALSE(n.baffle->infinite);
  EXPECT_DOUBLE_EQ(n.baffle->width_m, 0.2);
  EXPECT_DOUBLE_EQ(n.baffle->height_m, 0.3);
  EXPECT_EQ(n.baffle->line, 5);
  EXPECT_DOUBLE_EQ(*n.drivers[0].diameter_m, 0.13);
  EXPECT_FALSE(n.drivers[0].frd_half_space);
  EXPECT_TRUE(n.drivers[1].frd_half_space);
  // The axis point by default: the centre of the highest driver.
  const std::array<double, 2> a = netlist_axis_point(n);
  EXPECT_DOUBLE_EQ(a[0], 0.1);
  EXPECT_DOUBLE_EQ(a[1], 0.24);
  EXPECT_EQ(netlist_listen_m(n), 3);

  // Equal heights: the first; .axis over it; 2 m by default; a measured set
  // counts as an frd; an infinite panel takes places anywhere.
  NetlistReading e = read_netlist(
      two_way("x=-0.5 y=0.5 diameter=0.2 frdset=meas/w",
              "x=0.5 y=0.5 diameter=0.02 frd=t.frd", ".baffle infinite\n"),
      "x.cir");
  ASSERT_EQ(e.error, "");
  EXPECT_TRUE(e.netlist->baffle->infinite);
  EXPECT_EQ(e.netlist->drivers[0].frdset, "meas/w");
  EXPECT_EQ(netlist_axis_point(*e.netlist)[0], -0.5);
  EXPECT_EQ(netlist_listen_m(*e.netlist), 2);
  NetlistReading g = read_netlist(
      two_way("x=0.1 y=0.1 diameter=0.1", "x=0.1 y=0.2 diameter=0.02",
              ".axis 50m 0.15\n.baffle 0.2 0.3\n"),
      "x.cir");
  ASSERT_EQ(g.error, "");
  EXPECT_DOUBLE_EQ(netlist_axis_point(*g.netlist)[0], 0.05);
  EXPECT_DOUBLE_EQ(netlist_axis_point(*g.netlist)[1], 0.15);

  // Without .baffle the places mean nothing, as before them.
  NetlistReading plain =
      read_netlist(two_way("x=5 diameter=1", "", ""), "x.cir");
  EXPECT_EQ(plain.error, "");
}

TEST(NetlistGeometry, RefusalsNameTheLine) {
  const std::string w = "x=0.1 y=0.1 diameter=0.13";
  const std::string t = "x=0.1 y=0.24 diameter=0.025";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // The panel.
      {two_way(w, t, ".baffle 0 0.3\n"),
       "x.cir:5: .baffle width: '0' must be greater than zero"},
      {two_way(w, t, ".baffle 0.2\n"),
       "x.cir:5: '.baffle' takes WIDTH HEIGHT (m) or 'infinite'"},
      {two_way(w, t, ".baffle 0.2 -0.3\n"),
       "x.cir:5: .baffle height: '-0.3' must be greater than zero"},
      {two_way(w, t, ".baffle 0.2 0.3\n.baffle infinite\n"),
       "x.cir:6: a second .baffle (the first is on line 5)"},
      // The drivers on it.
      {two_way("x=0.1 diameter=0.13", t),
       "x.cir:3: Xw has no y=: on the .baffle (line 5) every driver needs"},
      {two_way(w, "y=0.2 diameter=0.02"), "x.cir:4: Xt has no x="},
      {two_way("x=0.1 y=0.1", t), "x.cir:3: Xw has no diameter="},
      {two_way("x=0.1 y=0.1 diameter=0", t),
       "x.cir:3: Xw diameter: '0' must be greater than zero"},
      {two_way("x=0.1 y=0.1 diameter=abc", t),
       "x.cir:3: Xw diameter: 'abc' is not a number"},
      // Its piston over an edge: x + r = 0.21 > 0.2, y - r = -0.01 < 0.
      {two_way("x=0.1 y=0.1 diameter=0.22", t),
       "x.cir:3: Xw: its piston, 0.22 m across at x 0.1 m, y 0.1 m, does not "
       "fit on the panel, 0.2 m by 0.3 m (line 5)"},
      {two_way(w, "x=0.1 y=0.29 diameter=0.025"),
       "x.cir:4: Xt: its piston, 0.025 m across"},
      {two_way(w, "x=0.3 y=0.2 diameter=0.025"), "x.cir:4: Xt: its piston"},
      // Keys.
      {two_way("x=0.1 y=0.1 diameter=0.13 frd=w.frd frdset=w", t + " frd=t"),
       "x.cir:3: Xw has both frd= and frdset="},
      {two_way(w + " frd_space=half", t),
       "x.cir:3: Xw: frd_space=half says what its frd holds; give frd=FILE"},
      {two_way(w + " frd=w.frd frd_space=full", t + " frd=t.frd"),
       "x.cir:3: Xw: frd_space 'full' is not 'half'"},
      {two_way(w + " frdset=w", t),
       "x.cir:4: Xt has no frd, but Xw (line 3) has"},
      {two_way(w + " x=0.2", t), "x.cir:3: Xw: x is given twice"},
      {two_way("x=0,1 y=0.1 diameter=0.13", t), "x.cir:3: Xw x: '0,1'"},
      // The axis and the listener.
      {two_way(w, t, ".baffle 0.2 0.3\n.axis 0.1 0.31\n"),
       "x.cir:6: .axis 0.1 m, 0.31 m is not on the panel"},
      {two_way(w, t, ".baffle 0.2 0.3\n.axis 0.1\n"),
       "x.cir:6: '.axis' takes X Y"},
      {two_way(w, t, ".axis 0.1 0.2\n.axis 0.1 0.2\n.baffle 0.2 0.3\n"),
       "x.cir:6: a second .axis (the first is on line 5)"},
      {two_way(w, t, ".baffle 0.2 0.3\n.listen 0\n"),
       "x.cir:6: .listen: '0' must be greater than zero"},
      // The farthest corner from (0.1, 0.24) is (0, 0) or (0.2, 0):
      // hypot(0.1, 0.24) = 0.26 m.
      {two_way(w, t, ".baffle 0.2 0.3\n.listen 0.26\n"),
       "x.cir:6: the listening distance 0.26 m is not beyond the panel's "
       "farthest corner from the axis point, 0.26 m away"},
      {two_way(w, t, ".baffle 2 4\n"),
       "x.cir:5: the listening distance 2 m (the default) is not beyond"},
      {two_way("x=0 y=0 diameter=0.1", "x=3 y=4 diameter=0.1",
               ".baffle infinite\n.axis 0 0\n"),
       "x.cir:5: the listening distance 2 m (the default) is not beyond the "
       "farthest driver's centre from the axis point, 5 m away"},
      // Without a panel.
      {two_way(w, t, ".axis 0 0\n"),
       "x.cir:5: .axis is a point on the panel: give .baffle too"},
      {two_way(w, t, ".listen 3\n"),
       "x.cir:5: .listen is the distance from the panel: give .baffle too"},
      {two_way(w + " frdset=w", t + " frdset=t", ""),
       "x.cir:3: Xw: frdset= is measured on the panel: give .baffle too"},
      {two_way(w, t, ".baffles 1 1\n"),
       "x.cir:5: '.baffles' is not read: the circuit takes .ac, .filter, "
       ".samplerate, .fractional-delay, .baffle"},
  };
  for (const auto& c : cases) {
    NetlistReading r = read_netlist(c.text, "x.cir");
    EXPECT_FALSE(r.netlist) << c.text;
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(NetlistGeometry, ADiameterFromADatasheetIsCheckedByTheCommand) {
  NetlistReading r = read_netlist(
      "t\nV1 in 0 AC 1\nXw in 0 driver datasheet=w.json x=0.1 y=0.1\n"
      "Xt in 0 driver r=6 x=0.1 y=0.24 diameter=0.025\n.baffle 0.2 0.3\n",
      "x.cir");
  ASSERT_EQ(r.error, "");
  const Netlist& n = *r.netlist;
  EXPECT_FALSE(netlist_driver_off_panel(n, n.drivers[0], 0.2));
  // 0.1 + 0.105 > 0.2.
  EXPECT_TRUE(netlist_driver_off_panel(n, n.drivers[0], 0.21));
}

}  // namespace
