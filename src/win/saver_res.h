// The screen saver's resource numbers, shared by saver.rc and saver.cpp. The
// description string and the settings box have the numbers that Windows'
// screen-saver contract gives them: the settings list shows string 1.
#pragma once

#define IDS_DESCRIPTION 1
#define DLG_SCRNSAVECONFIGURE 2003
#define IDI_VARNET 1
#define IDC_VERSION 1001
