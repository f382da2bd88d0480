// English (United States) texts, menu and dialogs.

#include "resources/detail/ResourceTables.h"

const StringTable& EnglishStrings() {
  static const StringTable table{{
      "Spindra by Morvane",
      "%s - Spindra by Morvane",
      "Pictures (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png)",
      "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png",
      "All Files (*.*)",
      "*.*",
      "BMP (*.bmp)",
      "*.bmp",
      "GIF (*.gif)",
      "*.gif",
      "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)",
      "*.jpg;*.jpeg;*.jpe;*.jfif",
      "PNG (*.png)",
      "*.png",
      "Currently %.2lf Degree(s) Rotated. Zoom Rate %d%%",
      "Ready",
      "Cannot open file.",
      "Cannot save file.",
      "Saving into this format may cause some loss of color information.\nDo you want to continue?",
      "Input Background Color",
      "Input GIF's Transparent Color",
      "TIFF (*.tif;*.tiff)",
      "*.tif;*.tiff",
      "Save changes to %s?",
      "&Save",
      "&Discard",
      "Cancel",
      "(Empty)",
      "&Clear List",
      "The turned picture is too large for this machine.",
      "Draw a line along something that should be level or upright.",
      "Line %.2lf Degree(s)",
      "No clear horizon or vertical found.",
      "The file is damaged: only %d of %d rows could be read.",
      "The file is damaged: the picture is incomplete.",
      "Opening %s…",
  }};
  return table;
}

const std::vector<MenuDropDown>& EnglishMenu() {
  static const std::vector<MenuDropDown> menu{
      {"&File",
       {
           {kCmdOpen, "&Open...\tCtrl+O"},
           {kCmdSave, "&Save\tCtrl+S"},
           {kCmdSaveAs, "Save &As...\tShift+Ctrl+S"},
           {kCmdOpenRecent, "Open &Recent"},
           {0, ""},
           {kCmdExit, "E&xit\tAlt+F4"},
       }},
      {"&Zoom",
       {
           {kCmdZoomIn, "Zoom &In\tCtrl+I"},
           {kCmdZoomOut, "Zoom &Out\tCtrl+U"},
           {0, ""},
           {kCmdZoom25, "25%"},
           {kCmdZoom50, "50%"},
           {kCmdZoom100, "100%"},
           {kCmdZoom150, "150%"},
           {kCmdZoom200, "200%"},
           {0, ""},
           {kCmdFitToWindow, "&Fit to Window\tCtrl+0"},
           {kCmdShowGrid, "Show G&rid"},
       }},
      {"&Rotate",
       {
           {kCmdRotateMinus01, "-0.1 Degree\tShift+Ctrl+Left"},
           {kCmdRotatePlus01, "+0.1 Degree\tShift+Ctrl+Right"},
           {kCmdRotateMinus1, "-1 Degree\tCtrl+Left"},
           {kCmdRotatePlus1, "+1 Degree\tCtrl+Right"},
           {kCmdRotateMinus10, "-10 Degrees\tCtrl+Up"},
           {kCmdRotatePlus10, "+10 Degrees\tCtrl+Down"},
           {kCmdRotateMinus30, "-30 Degrees\tShift+Ctrl+Up"},
           {kCmdRotatePlus30, "+30 Degrees\tShift+Ctrl+Down"},
           {kCmdRotateMinus90, "-90 Degrees"},
           {kCmdRotatePlus90, "+90 Degrees"},
           {0, ""},
           {kCmdRotateByAngle, "By &Angle...\tCtrl+A"},
           {0, ""},
           {kCmdGrow, "&Grow\tCtrl+G"},
           {0, ""},
           {kCmdCropToFit, "Crop to &Fit\tCtrl+F"},
           {0, ""},
           {kCmdStraightenByLine, "Straighten by &Line...\tCtrl+L"},
           {kCmdAutoLevel, "Auto Le&vel\tCtrl+E"},
       }},
      {"&Background",
       {
           {kCmdTransparent, "&Transparent"},
           {kCmdBackgroundColor, "&Background Color...\tCtrl+B"},
       }},
      {"&Help",
       {
           {kCmdAbout, "&About Spindra"},
       }},
  };
  return menu;
}

const DialogTemplate& EnglishAngleDialog() {
  static const DialogTemplate dialog{
      "Enter Angle",
      135,
      55,
      "MS Shell Dlg",
      8,
      {
          {-1, "&Angle:", 10, 10, 30, 10, DialogControlKind::Label},
          {kAngleFieldId, "", 40, 7, 40, 14, DialogControlKind::Edit},
          {-1, "Degree(s)", 90, 10, 30, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 20, 30, 45, 14, DialogControlKind::DefaultButton},
          {kDialogCancelId, "Cancel", 75, 30, 45, 14, DialogControlKind::Button},
      },
  };
  return dialog;
}

const DialogTemplate& EnglishAboutDialog() {
  static const DialogTemplate dialog{
      "About Spindra",
      150,
      90,
      "MS Shell Dlg",
      8,
      {
          {-1, "", 10, 10, 18, 21, DialogControlKind::Icon},
          {-1, ContactAddress(), 35, 46, 105, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 52, 70, 45, 14, DialogControlKind::DefaultButton},
      },
  };
  return dialog;
}
