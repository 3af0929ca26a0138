#include "console/keyboard.h"

namespace qdex {

bool KeyInList(KeyCode key, KeyList list) {
  for (KeyCode entry : list) {
    if (entry == kKeyListEnd) return false;
    // An entry 0 is an empty slot: no key has the code 0.
    if (entry == key && entry != 0) return true;
  }
  return false;
}

}  // namespace qdex
