// Command numbers and control numbers shared by the resources and the code.
#pragma once

// Menu and accelerator commands
constexpr int CmdNewConnection = 101;
constexpr int CmdPrintScreen = 105;
constexpr int CmdTogglePrintCapture = 106;
constexpr int CmdExit = 108;
constexpr int CmdCopy = 202;
constexpr int CmdPaste = 203;
constexpr int CmdHelpIndex = 901;
constexpr int CmdUsingHelp = 905;
constexpr int CmdAbout = 999;
constexpr int CmdShowCodes = 2001;
constexpr int CmdWrap = 2002;
constexpr int CmdSetupDialog = 2003;
constexpr int CmdConnectToFirst = 9101;  // 9100 + n for hostn
// The range is inclusive: 9101 to 9110 gives ten commands, and subtracting 9100 yields n from 1 to
// 10.
constexpr int CmdConnectToLast = 9110;

// Dialog controls
constexpr int IdOk = 100;
constexpr int IdCancel = 101;
constexpr int IdVersion = 222;
constexpr int IdHostCombo = 200;
// Equal to IdHostCombo, which works as long as the two are in different dialogs: a control number
// has to be unique only within its own dialog.
constexpr int IdHostList = 200;
constexpr int IdPortEdit = 300;
constexpr int IdTerminalGroup = 102;
constexpr int IdWrapBox = 2001;
constexpr int IdVaxDelBox = 2002;
constexpr int IdMaxOnStartBox = 2003;
constexpr int IdLocalEchoBox = 2004;
constexpr int IdCrLfBox = 2005;
constexpr int IdAutoCloseBox = 2006;
constexpr int IdSelectFont = 300;
constexpr int IdTextColour = 301;
constexpr int IdBackground = 302;
constexpr int IdPreview = 400;
// Done and Abort reuse the values of IdOk and IdCancel. PRINTDLGPROC tells its buttons apart by
// these two numbers alone, so the dialog resources must match.
constexpr int IdDone = 100;
constexpr int IdAbort = 101;

// Strings
constexpr unsigned StrJobPrefix = 1000;
