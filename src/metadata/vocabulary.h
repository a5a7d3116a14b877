// vocabulary.h - the RDF vocabulary terms that query texts name.
//
// Every full term URI of the library (the metadata and path layers) is
// spelled here and nowhere else. Terms are string-literal macros so that
// query templates can be put together at compile time: TERM_RDF_TYPE is
// "<" + the namespace + "type>".
#ifndef VESMER_METADATA_VOCABULARY_H
#define VESMER_METADATA_VOCABULARY_H

#define NAMESPACE_RDF "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
#define NAMESPACE_RDFS "http://www.w3.org/2000/01/rdf-schema#"
#define NAMESPACE_OWL "http://www.w3.org/2002/07/owl#"
#define NAMESPACE_XSD "http://www.w3.org/2001/XMLSchema#"
#define NAMESPACE_DC "http://purl.org/dc/elements/1.1/"
#define NAMESPACE_MM "http://musicbrainz.org/mm/mm-2.1#"

// A term as it is written in query text: between angle brackets.
#define VOCABULARY_TERM(nameSpace, localName) "<" nameSpace localName ">"

#define TERM_RDF_TYPE VOCABULARY_TERM(NAMESPACE_RDF, "type")
#define TERM_RDF_LI VOCABULARY_TERM(NAMESPACE_RDF, "li")
#define TERM_RDFS_SUBCLASS_OF VOCABULARY_TERM(NAMESPACE_RDFS, "subClassOf")
#define TERM_RDFS_COMMENT VOCABULARY_TERM(NAMESPACE_RDFS, "comment")
#define TERM_RDFS_LABEL VOCABULARY_TERM(NAMESPACE_RDFS, "label")
#define TERM_OWL_RESTRICTION VOCABULARY_TERM(NAMESPACE_OWL, "Restriction")
#define TERM_OWL_ON_PROPERTY VOCABULARY_TERM(NAMESPACE_OWL, "onProperty")
#define TERM_OWL_ALL_VALUES_FROM VOCABULARY_TERM(NAMESPACE_OWL, "allValuesFrom")
#define TERM_OWL_MAX_CARDINALITY VOCABULARY_TERM(NAMESPACE_OWL, "maxCardinality")
#define TERM_OWL_MIN_CARDINALITY VOCABULARY_TERM(NAMESPACE_OWL, "minCardinality")
#define TERM_DC_TITLE VOCABULARY_TERM(NAMESPACE_DC, "title")
#define TERM_DC_CREATOR VOCABULARY_TERM(NAMESPACE_DC, "creator")
#define TERM_MM_ARTIST VOCABULARY_TERM(NAMESPACE_MM, "Artist")
#define TERM_MM_TRACK_LIST VOCABULARY_TERM(NAMESPACE_MM, "trackList")
#define TERM_MM_TRACK_NUM VOCABULARY_TERM(NAMESPACE_MM, "trackNum")

#endif
