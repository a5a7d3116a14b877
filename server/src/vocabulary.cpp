// Prefix expansion for the six known vocabularies.
#include "vocabulary.h"

#include <array>
#include <utility>

namespace rdfdbd::vocabulary {

std::string expandPrefixedName(std::string_view name)
{
    static const std::array<std::pair<std::string_view, const std::string *>, 6> prefixes{{
        {"rdf:", &RDF},
        {"rdfs:", &RDFS},
        {"owl:", &OWL},
        {"xsd:", &XSD},
        {"dc:", &DC},
        {"mm:", &MM},
    }};
    // Every known prefix is a short word and its colon: most names (full
    // URIs, "luid:...") are told apart by where their first colon stands.
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return name == "freedbid" ? MM + "freedbid" : std::string(name);
    if (colon > 4)
        return std::string(name);
    const std::string_view head = name.substr(0, colon + 1);
    for (const auto &[prefix, uri] : prefixes) {
        if (head != prefix)
            continue;
        const std::string_view rest = name.substr(prefix.size());
        std::string expanded;
        expanded.reserve(uri->size() + rest.size());
        expanded += *uri;
        expanded += rest;
        return expanded;
    }
    return std::string(name);
}

long containerMemberIndex(const std::string &uri)
{
    const std::string prefix = RDF + "_";
    if (uri.size() <= prefix.size() || uri.compare(0, prefix.size(), prefix) != 0)
        return 0;
    if (uri[prefix.size()] == '0')
        return 0;
    long index = 0;
    for (size_t i = prefix.size(); i < uri.size(); ++i) {
        if (uri[i] < '0' || uri[i] > '9' || index > 100000000)
            return 0;
        index = index * 10 + (uri[i] - '0');
    }
    return index;
}

} // namespace rdfdbd::vocabulary
