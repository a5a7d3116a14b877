// Synthetic catalogue writer.
#include "catalogue_generator.h"

#include <array>
#include <random>
#include <string>

#include "vocabulary.h"

namespace rdfdbd {
namespace {

constexpr size_t TRACKS_PER_ALBUM = 10;

const std::array<const char *, 12> WORDS = {"Blue",  "Night", "River", "Echo",  "Glass", "Summer",
                                            "Stone", "Light", "Ghost", "Paper", "Ocean", "Crown"};

class Writer {
public:
    explicit Writer(std::ostream &out) : out_(out)
    {
    }

    void resource(const std::string &s, const std::string &p, const std::string &o)
    {
        out_ << '<' << s << "> <" << p << "> <" << o << "> .\n";
    }
    void literal(const std::string &s, const std::string &p, const std::string &text)
    {
        out_ << '<' << s << "> <" << p << "> \"" << text << "\" .\n";
    }
    void integer(const std::string &s, const std::string &p, size_t value)
    {
        out_ << '<' << s << "> <" << p << "> \"" << value << "\"^^<" << vocabulary::XSD_INTEGER << "> .\n";
    }

private:
    std::ostream &out_;
};

std::string luid(size_t number)
{
    return "luid:" + std::to_string(number);
}

} // namespace

void writeSyntheticCatalogue(std::ostream &out, size_t trackCount, uint32_t seed)
{
    using namespace vocabulary;
    std::mt19937 random(seed);
    auto word = [&] { return std::string(WORDS[random() % WORDS.size()]); };
    Writer writer(out);

    const size_t artistCount = trackCount / 10 + 1;
    const size_t albumCount = (trackCount + TRACKS_PER_ALBUM - 1) / TRACKS_PER_ALBUM;
    const size_t firstArtist = trackCount + 1;
    const size_t firstAlbum = firstArtist + artistCount;

    for (size_t a = 0; a < artistCount; ++a) {
        const std::string artist = luid(firstArtist + a);
        writer.resource(artist, RDF_TYPE, MM + "Artist");
        writer.literal(artist, DC + "title", "The " + word() + " " + word() + " " + std::to_string(a));
    }
    for (size_t t = 1; t <= trackCount; ++t) {
        const std::string track = luid(t);
        writer.resource(track, RDF_TYPE, MM + "Track");
        writer.literal(track, DC + "title", word() + " " + word() + " " + std::to_string(t));
        writer.resource(track, DC + "creator", luid(firstArtist + random() % artistCount));
        writer.integer(track, MM + "trackNum", (t - 1) % TRACKS_PER_ALBUM + 1);
    }
    for (size_t b = 0; b < albumCount; ++b) {
        const std::string album = luid(firstAlbum + b);
        const std::string trackList = album + "-tracks";
        writer.resource(album, RDF_TYPE, MM + "Album");
        writer.literal(album, DC + "title", word() + " of " + word());
        writer.resource(album, MM + "trackList", trackList);
        writer.resource(trackList, RDF_TYPE, RDF + "Seq");
        for (size_t k = 1; k <= TRACKS_PER_ALBUM && b * TRACKS_PER_ALBUM + k <= trackCount; ++k)
            writer.resource(trackList, RDF + "_" + std::to_string(k), luid(b * TRACKS_PER_ALBUM + k));
    }
}

} // namespace rdfdbd
