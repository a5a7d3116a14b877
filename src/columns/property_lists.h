// property_lists.h - the lists that choose which properties Explorer shows
// for a file type: FullDetails (the Details tab of Properties),
// PreviewDetails (the preview pane and the status bar) and InfoTip (the
// tooltip), values of the form "prop:System.Title;System.Author".
//
// The property system takes each list from the first of the type's ProgID
// key, its extension key and SystemFileAssociations\<ext> (under
// HKEY_CLASSES_ROOT) that has it; without one there, from
// SystemFileAssociations\<its PerceivedType>, then from "*".
//
// Registration adds Vesmer.Title and Vesmer.Author to each list of each
// type whose handler is Colvane's, in the key that holds the list (else
// SystemFileAssociations\<ext>, starting from the list the type inherits),
// keeping every property there in its order. What it changed is recorded
// under HKLM\SOFTWARE\Vesmer\Colvane\PropertyLists, with the architectures
// registered. HKEY_CLASSES_ROOT's lists and that record are read and
// written in the 64-bit view, which both architectures' registrations
// share: registering both writes each entry once, and the entries stay
// until the last one registered is unregistered, which puts back exactly
// what was there before (or, for a list someone changed since, takes out
// only the two Vesmer names).
#ifndef COLVANE_PROPERTY_LISTS_H
#define COLVANE_PROPERTY_LISTS_H

#include <windows.h>

// "x86" or "x64": the build's architecture, as the record names it.
extern const wchar_t THIS_ARCHITECTURE[];

// Adds the two names to the lists of every type of `extensions` (UTF-16
// names, each ending in a NUL, the list in a second NUL) whose
// PropertyHandlers key names Colvane's handler, and records `architecture`
// as registered. A list longer than Colvane reads (2,047 units) is left
// alone. The first registry error, else ERROR_SUCCESS.
LONG addVesmerToPropertyLists(const wchar_t *extensions, const wchar_t *architecture);

// Takes `architecture` off the record; when no other one is left on it,
// restores every list recorded and removes the record. The first registry
// error, else ERROR_SUCCESS (also when nothing was recorded).
LONG removeVesmerFromPropertyLists(const wchar_t *architecture);

#endif
