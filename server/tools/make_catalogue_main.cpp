// rdfdbd-catalogue TRACKS [SEED]: writes a synthetic catalogue as N-Triples
// to standard output, for loading with "rdfdbd --load DB=FILE.nt".
#include <cstdlib>
#include <iostream>

#include "catalogue_generator.h"

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: rdfdbd-catalogue TRACKS [SEED] > catalogue.nt\n";
        return 2;
    }
    const long tracks = std::strtol(argv[1], nullptr, 10);
    if (tracks <= 0) {
        std::cerr << "TRACKS must be a positive number\n";
        return 2;
    }
    const auto seed = argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::ios::sync_with_stdio(false);
    rdfdbd::writeSyntheticCatalogue(std::cout, static_cast<size_t>(tracks), seed);
    return std::cout.good() ? 0 : 1;
}
