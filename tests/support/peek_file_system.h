// The host's file system without the store's lock, for tests that look at
// the pair on disk while a store of the same process holds it open.
#pragma once

#include "platform/files.h"

namespace qdex::test {

FileSystem& PeekFileSystem();

}  // namespace qdex::test
