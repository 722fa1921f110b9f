// The about box: product, version, the maker's web address and support mail, both opened
// with the desktop's default handler when clicked.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

namespace vl::console {

inline constexpr const char* kMakerWebAddress = "https://www.vocalon.example";
inline constexpr const char* kSupportMailAddress = "support@vocalon.example";

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent);
  // Caption (entry 93) and the two address headings (94, 95) of the current language.
  void SetTexts(const QString& caption, const QString& internet, const QString& mail);

 private:
  QLabel* internet_;
  QLabel* mail_;
};

// Opens the maker's web address (the about box and the logo).
void OpenMakerWebAddress();

}  // namespace vl::console
