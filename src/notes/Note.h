#pragma once

#include "service/VeskNoteRecords.h"

namespace vesk {

// A quick note, typed or spoken, as the note capture session builds it. A plain value: whoever sends or stores
// it reads the fields and keeps no reference to it. Its fields are the ones the web service is sent, so that the
// session hands a note to the client as it is.
struct Note : VeskNewNote {};

}  // namespace vesk
