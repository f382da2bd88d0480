// Japanese texts, menu and dialogs (UTF-8).

#include "resources/detail/ResourceTables.h"

const StringTable& JapaneseStrings() {
  static const StringTable table{{
      "Spindra by Morvane",
      "%s - Spindra by Morvane",
      "画像 (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff)",
      "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff",
      "すべてのファイル (*.*)",
      "*.*",
      "BMP (*.bmp)",
      "*.bmp",
      "GIF (*.gif)",
      "*.gif",
      "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)",
      "*.jpg;*.jpeg;*.jpe;*.jfif",
      "PNG (*.png)",
      "*.png",
      "現在の角度 %.2lf 度、ズーム倍率%d％",
      "準備完了",
      "ファイルを開けませんでした。",
      "ファイルを保存できませんでした。",
      "この形式にすると、色彩の情報が失われる可能性があります。\n続行しますか？",
      "背景色の設定",
      "GIFの透過色を設定してください",
      "TIFF (*.tif;*.tiff)",
      "*.tif;*.tiff",
      "%s への変更を保存しますか？",
      "保存(&S)",
      "保存しない(&N)",
      "キャンセル",
      "(なし)",
      "一覧を消去(&C)",
      "回転後の画像が大きすぎるため表示できません。",
      "水平または垂直にしたい線に沿ってドラッグしてください。",
      "線の角度 %.2lf 度",
      "水平・垂直の基準が見つかりませんでした。",
      "ファイルが壊れています。%2$d 行のうち %1$d 行だけを読み込みました。",
      "ファイルが壊れています。画像の一部が欠けています。",
      "%s を開いています…",
  }};
  return table;
}

const std::vector<MenuDropDown>& JapaneseMenu() {
  static const std::vector<MenuDropDown> menu{
      {"ファイル(&F)",
       {
           {kCmdOpen, "開く(&O)...\tCtrl+O"},
           {kCmdSave, "上書き保存(&S)\tCtrl+S"},
           {kCmdSaveAs, "名前を付けて保存(&A)...\tShift+Ctrl+S"},
           {kCmdOpenRecent, "最近使ったファイル(&R)"},
           {0, ""},
           {kCmdExit, "終了(&X)\tAlt+F4"},
       }},
      {"ズーム(&Z)",
       {
           {kCmdZoomIn, "ズームイン(&I)\tCtrl+I"},
           {kCmdZoomOut, "ズームアウト(&O)\tCtrl+U"},
           {0, ""},
           {kCmdZoom25, "25%"},
           {kCmdZoom50, "50%"},
           {kCmdZoom100, "100%"},
           {kCmdZoom150, "150%"},
           {kCmdZoom200, "200%"},
           {0, ""},
           {kCmdFitToWindow, "ウィンドウに合わせる(&F)\tCtrl+0"},
           {kCmdShowGrid, "グリッドを表示(&R)"},
       }},
      {"回転(&R)",
       {
           {kCmdRotateMinus01, "-0.1度\tShift+Ctrl+←"},
           {kCmdRotatePlus01, "+0.1度\tShift+Ctrl+→"},
           {kCmdRotateMinus1, "-1度\tCtrl+←"},
           {kCmdRotatePlus1, "+1度\tCtrl+→"},
           {kCmdRotateMinus10, "-10度\tCtrl+↑"},
           {kCmdRotatePlus10, "+10度\tCtrl+↓"},
           {kCmdRotateMinus30, "-30度\tShift+Ctrl+↑"},
           {kCmdRotatePlus30, "+30度\tShift+Ctrl+↓"},
           {kCmdRotateMinus90, "-90度"},
           {kCmdRotatePlus90, "+90度"},
           {0, ""},
           {kCmdRotateByAngle, "角度を指定(&A)...\tCtrl+A"},
           {0, ""},
           {kCmdGrow, "広げる(&G)\tCtrl+G"},
           {0, ""},
           {kCmdCropToFit, "余白を切り取る(&F)\tCtrl+F"},
           {0, ""},
           {kCmdStraightenByLine, "線を引いて傾きを補正(&L)...\tCtrl+L"},
           {kCmdAutoLevel, "傾きを自動補正(&V)\tCtrl+E"},
       }},
      {"背景(&B)",
       {
           {kCmdTransparent, "背景を透明にする(&T)"},
           {kCmdBackgroundColor, "背景色(&B)...\tCtrl+B"},
       }},
      {"ヘルプ(&H)",
       {
           {kCmdAbout, "Spindra について(&A)"},
       }},
  };
  return menu;
}

const DialogTemplate& JapaneseAngleDialog() {
  static const DialogTemplate dialog{
      "角度の入力",
      125,
      55,
      "ＭＳ Ｐゴシック",
      9,
      {
          {-1, "角度(&A):", 10, 10, 30, 10, DialogControlKind::Label},
          {kAngleFieldId, "", 45, 7, 41, 14, DialogControlKind::Edit},
          {-1, "度", 95, 10, 15, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 10, 30, 45, 14, DialogControlKind::DefaultButton},
          {kDialogCancelId, "キャンセル", 70, 30, 45, 14, DialogControlKind::Button},
      },
  };
  return dialog;
}

const DialogTemplate& JapaneseAboutDialog() {
  static const DialogTemplate dialog{
      "Spindra について",
      150,
      90,
      "ＭＳ Ｐゴシック",
      9,
      {
          {-1, "", 10, 10, 18, 21, DialogControlKind::Icon},
          {-1, ContactAddress(), 35, 46, 105, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 52, 70, 45, 14, DialogControlKind::DefaultButton},
      },
  };
  return dialog;
}
