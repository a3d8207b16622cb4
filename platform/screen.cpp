/*
 * Reports one fixed constant as the resolution in both directions.
 */
#include "platform/screen.h"

void GetScreenDpi(INT& horizontal, INT& vertical) noexcept {
  horizontal = plat::kScreenDpi;
  vertical = plat::kScreenDpi;
}
