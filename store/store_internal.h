// The store's own steps, shared by the files of store/ and used nowhere
// else.
#pragma once

#include <string>

#include "store/data_file.h"

namespace qdex {

// The step every open ends with, whatever opened the data file (create,
// open, a retake after a child, the reload after a pack): the index loaded
// from index_path, the header image and the data file's size read, and
// the index checked against the data file (CheckIndex). Fatal, reported at
// place, when the header cannot be read whole; an index too large for
// memory ends the program (MemoryAbort), so that a shortened index is
// never saved over the full file.
void LoadAndCheck(Store& store, const std::string& index_path, const char* place);

// Notes a change to the index after which a remembered cursor is stale.
inline void NoteIndexChange(Store& store) { ++store.IndexChanges; }

}  // namespace qdex
