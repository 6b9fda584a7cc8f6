// A direction from the loudspeaker's reference axis, in degrees: h
// horizontal (towards the panel's right edge, seen from the front, for
// positive h) and v vertical (up for positive v), each within [-180, 180].
// The point in direction (h, v) at distance D from the axis point A is
//   L = A + D (sin h cos v, sin v, cos h cos v)
// with x to the right, y up and z out of the front: |h| or |v| above 90
// lies behind the panel's plane.
#ifndef RODELAK_ACOUSTICS_DIRECTION_H
#define RODELAK_ACOUSTICS_DIRECTION_H

struct Direction {
  double h_deg = 0, v_deg = 0;
};

#endif
