#pragma once

class QApplication;

namespace zormina {

// Applies the program's visual style; when it cannot be loaded the default look stays.
bool applyVisualStyle(QApplication& app);

}  // namespace zormina
