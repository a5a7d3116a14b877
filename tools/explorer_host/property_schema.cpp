// property_schema.cpp - see property_schema.h.
#include "property_schema.h"

#include <objbase.h>

#include <stdlib.h>

namespace {

// The value of `name="..."` inside the element text, or empty.
std::string attribute(const std::string &element, const std::string &name)
{
    std::string pattern = " " + name + "=\"";
    size_t start = element.find(pattern);
    if (start == std::string::npos)
        return "";
    start += pattern.size();
    size_t end = element.find('"', start);
    return end == std::string::npos ? "" : element.substr(start, end - start);
}

} // namespace

bool findSchemaProperty(const std::string &schemaText, const std::string &canonicalName,
                        SchemaProperty *property)
{
    size_t position = 0;
    while ((position = schemaText.find("<propertyDescription ", position)) != std::string::npos) {
        size_t tagEnd = schemaText.find('>', position);
        size_t end = schemaText.find("</propertyDescription>", position);
        if (tagEnd == std::string::npos || end == std::string::npos)
            return false;
        std::string tag = schemaText.substr(position, tagEnd - position);
        if (attribute(tag, "name") != canonicalName) {
            position = end;
            continue;
        }
        std::string formatId = attribute(tag, "formatID");
        std::string propId = attribute(tag, "propID");
        std::wstring wideId(formatId.begin(), formatId.end());
        if (propId.empty() || CLSIDFromString(wideId.c_str(), &property->key.fmtid) != S_OK)
            return false;
        property->key.pid = static_cast<DWORD>(strtoul(propId.c_str(), nullptr, 10));
        std::string body = schemaText.substr(tagEnd, end - tagEnd);
        size_t labelInfo = body.find("<labelInfo ");
        property->label =
            labelInfo == std::string::npos
                ? canonicalName
                : attribute(body.substr(labelInfo, body.find('>', labelInfo) - labelInfo), "label");
        return true;
    }
    return false;
}
