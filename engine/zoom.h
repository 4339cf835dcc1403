// Zoom levels: level z shows the page at 1.2^z, so 0.0 is 100 % and each step is 20 %.
#pragma once

#include <cmath>

namespace engine {

inline double ZoomFactorForLevel(double level) {
  return std::pow(1.2, level);
}

inline double ZoomLevelForFactor(double factor) {
  if (!(factor > 0.0))
    return 0.0;
  return std::log(factor) / std::log(1.2);
}

}  // namespace engine
