// A small pair with holes in its data file, for the pack's tests and those
// of the screens that show a pack.
#pragma once

#include <gtest/gtest.h>

#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/cards.h"

namespace qdex::test {

// C, A, B added in that order, then two more cards deleted into holes.
inline void MakeStoreWithHoles(Store& store) {
  CreateStore(store, kDataFileName, kIndexFileName);
  for (const char* name : {"CHARLIE", "ALPHA", "BRAVO", "DELTA", "ECHO"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }
  CardRecord card;
  for (const char* name : {"DELTA", "ECHO"}) {
    ASSERT_TRUE(ReadCardByKey(store, card, name));
    DeleteCard(store, card);
  }
  CloseStore(store);
}

}  // namespace qdex::test
