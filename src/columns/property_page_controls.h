/* property_page_controls.h - the identifiers of the "Vesmer" page's dialog
 * template and of its controls, shared by Colvane.rc and the page's code. */
#ifndef COLVANE_PROPERTY_PAGE_CONTROLS_H
#define COLVANE_PROPERTY_PAGE_CONTROLS_H

#define IDD_VESMER_PAGE 100

#define IDC_FILE_LABEL 1000
#define IDC_FILE 1001
#define IDC_SELECTION 1002
#define IDC_IDENTIFIER_LABEL 1003
#define IDC_IDENTIFIER 1004
#define IDC_TITLE_LABEL 1005
#define IDC_TITLE 1006
#define IDC_AUTHOR_LABEL 1007
#define IDC_AUTHOR 1008
#define IDC_SERVER_LABEL 1009
#define IDC_SERVER 1010
#define IDC_STATUS 1011

#endif
