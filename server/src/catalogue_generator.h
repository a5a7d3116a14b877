// Writes a synthetic music catalogue as N-Triples for benchmarks and load
// tests: tracks luid:1 .. luid:N with title, creator, track number and type;
// one artist per ten tracks; albums of ten tracks with rdf:Seq track lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace rdfdbd {

void writeSyntheticCatalogue(std::ostream &out, size_t trackCount, uint32_t seed);

} // namespace rdfdbd
