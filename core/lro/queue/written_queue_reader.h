#pragma once
// The queue file as this program writes it, read at memory speed. Any other text goes to the strict
// general reader (queue_file_reader.h), which decides: what is accepted and the items read are the same
// as that reader's for every text.

#include "lro/queue/queue_file.h"

namespace lro {

// Reads the text of next_piece, handing each item to take as its record is read; false when the text
// is not a valid queue (the items taken are then to be dropped).
bool read_written_queue(const TextPieces& next_piece, const ItemSink& take);

}  // namespace lro
