#pragma once
// Resource ids of the program.

#define IDD_TESSARA_DIALOG 102
#define IDR_MAINFRAME 128
#define IDR_DESCRIPTION 129
// RCDATA: the ZIP methods the program unpacks (container/decoded_methods.h).
#define IDR_DECODED_METHODS 130
#define IDD_GETPATH_DIALOG 132

#define IDC_PROGRESS 1000
#define IDC_STATUS 1001
#define IDC_OK 1002
#define IDC_PATH_EDIT 1003
#define IDC_BROWSE 1004
