#include "resources/Resources.h"

// Placeholder until the tables land.
Language ActiveLanguage() { return Language::English; }
void SetLanguageForTesting(std::optional<Language>) {}
std::string LoadResString(int) { return {}; }
const std::vector<MenuDropDown>& MainMenu() { static const std::vector<MenuDropDown> m; return m; }
const std::vector<Accelerator>& AcceleratorTable() { static const std::vector<Accelerator> a; return a; }
const DialogTemplate& AngleDialog() { static const DialogTemplate d; return d; }
const DialogTemplate& AboutDialog() { static const DialogTemplate d; return d; }
std::string ContactAddress() { return {}; }
