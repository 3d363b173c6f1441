#pragma once
// The general reader of the queue file, inside the engine: any JSON text, read by the strict rules.
// Outside code reads the file through queue_file.h.

#include <string_view>

#include "lro/queue/queue_file.h"

namespace lro {

// Reads the text that starts with first and goes on with the pieces of next_piece.
bool parse_queue_general(std::string_view first, const TextPieces& next_piece, const ItemSink& take);
// The same for a text that comes only in pieces.
bool parse_queue_pieces_general(const TextPieces& next_piece, const ItemSink& take);

}  // namespace lro
