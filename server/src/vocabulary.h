// The vocabularies whose prefixed names the server expands, and the RDF
// container membership properties that rdf:li stands for.
#pragma once

#include <string>
#include <string_view>

namespace rdfdbd::vocabulary {

inline const std::string RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline const std::string RDFS = "http://www.w3.org/2000/01/rdf-schema#";
inline const std::string OWL = "http://www.w3.org/2002/07/owl#";
inline const std::string XSD = "http://www.w3.org/2001/XMLSchema#";
inline const std::string DC = "http://purl.org/dc/elements/1.1/";
inline const std::string MM = "http://musicbrainz.org/mm/mm-2.1#";

inline const std::string XSD_INTEGER = XSD + "integer";
inline const std::string RDF_LI = RDF + "li";
inline const std::string RDF_TYPE = RDF + "type";

// "dc:title" becomes the full Dublin Core URI; names with any other prefix
// ("luid:12") or none come back unchanged, except "freedbid", the relative
// name the library's loose identification sends: it stands for mm:freedbid,
// as an RDF file cannot hold a relative name (its reader resolves them).
std::string expandPrefixedName(std::string_view name);

// N for the membership property rdf:_N (N >= 1), else 0.
long containerMemberIndex(const std::string &uri);

} // namespace rdfdbd::vocabulary
