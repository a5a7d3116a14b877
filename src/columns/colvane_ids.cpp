// colvane_ids.cpp - the one definition of each of Colvane's GUIDs.
#include "colvane_ids.h"

#include <stdio.h>

// {545ab4c6-b441-4b27-ad80-9eaa46fa4e17}
const CLSID CLSID_VesmerColumnProvider = {
    0x545ab4c6, 0xb441, 0x4b27, {0xad, 0x80, 0x9e, 0xaa, 0x46, 0xfa, 0x4e, 0x17}};

// {e63b55e2-1bed-452b-a8ba-0d535ab345c3}
const GUID FMTID_VesmerColumns = {
    0xe63b55e2, 0x1bed, 0x452b, {0xa8, 0xba, 0x0d, 0x53, 0x5a, 0xb3, 0x45, 0xc3}};

// {832e44c7-fccc-4765-bf26-83b0dfeca641}
const CLSID CLSID_VesmerPropertyHandler = {
    0x832e44c7, 0xfccc, 0x4765, {0xbf, 0x26, 0x83, 0xb0, 0xdf, 0xec, 0xa6, 0x41}};

// {5f6164bd-bd4f-4f8d-aa68-d1b816d4ffb0}
const GUID FMTID_VesmerProperties = {
    0x5f6164bd, 0xbd4f, 0x4f8d, {0xaa, 0x68, 0xd1, 0xb8, 0x16, 0xd4, 0xff, 0xb0}};

// {c7e0e208-6f24-464c-9913-0def1e4bc44b}
const CLSID CLSID_VesmerPropertySheet = {
    0xc7e0e208, 0x6f24, 0x464c, {0x99, 0x13, 0x0d, 0xef, 0x1e, 0x4b, 0xc4, 0x4b}};

void formatGuidText(const GUID &guid, char (&text)[GUID_TEXT_SIZE])
{
    snprintf(text, GUID_TEXT_SIZE, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
             static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
             guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}
