// What both systems' marks share: the guard over TryInstanceMark.
#include "app/single_instance.h"

#include <cstdlib>

namespace zv::app {

bool AcquireInstanceMark(const std::string& name) {
  return TryInstanceMark(name, DefaultMarkPlaces()).outcome != MarkAttempt::Outcome::HeldElsewhere;
}

void GuardSingleInstance(const std::string& name) {
  if (!AcquireInstanceMark(name)) std::_Exit(0);
}

}  // namespace zv::app
