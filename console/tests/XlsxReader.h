// Reads a written .xlsx back without the library that wrote it: the parts come out of the
// zip with `unzip -p`, the XML is read with Qt's stream reader. Enough of SpreadsheetML for
// the tests: cell texts, the style of each cell and the column widths.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>

#include <vector>

namespace vl::console::test {

struct XlsxCell {
  QString text;
  QString numFmt;          // format code of the cell's style ("@" text)
  QString horizontal;      // alignment of the cell's style
};

struct XlsxSheet {
  bool ok = false;
  QMap<QString, XlsxCell> cells;  // by reference, "A1"
  std::vector<double> widths;     // by column from A, 0 where none is set
  int sheetCount = 0;

  QString Text(const QString& ref) const { return cells.value(ref).text; }
  // The texts of a row (1-based) for the first n columns.
  QStringList Row(int row, int n) const {
    QStringList out;
    for (int c = 0; c < n; ++c) out << Text(QString(QChar('A' + c)) + QString::number(row));
    return out;
  }
};

inline QByteArray XlsxPart(const QString& file, const QString& part) {
  QProcess unzip;
  unzip.start("unzip", {"-p", file, part});
  if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0) return {};
  return unzip.readAllStandardOutput();
}

inline XlsxSheet ReadXlsx(const QString& file) {
  XlsxSheet sheet;
  QStringList shared;
  {
    QXmlStreamReader x(XlsxPart(file, "xl/sharedStrings.xml"));
    QString current;
    bool inSi = false;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"si") inSi = true, current.clear();
      else if (x.isStartElement() && x.name() == u"t" && inSi) current += x.readElementText();
      else if (x.isEndElement() && x.name() == u"si") inSi = false, shared << current;
    }
  }
  std::vector<std::pair<int, QString>> styles;  // cellXfs: numFmtId, horizontal alignment
  QMap<int, QString> formats{{0, "General"}, {49, "@"}};  // built-in codes used here, then custom ones
  {
    QXmlStreamReader x(XlsxPart(file, "xl/styles.xml"));
    bool inXfs = false;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"numFmt")
        formats[x.attributes().value("numFmtId").toInt()] = x.attributes().value("formatCode").toString();
      else if (x.isStartElement() && x.name() == u"cellXfs") inXfs = true;
      else if (x.isEndElement() && x.name() == u"cellXfs") inXfs = false;
      else if (inXfs && x.isStartElement() && x.name() == u"xf")
        styles.emplace_back(x.attributes().value("numFmtId").toInt(), QString());
      else if (inXfs && x.isStartElement() && x.name() == u"alignment" && !styles.empty())
        styles.back().second = x.attributes().value("horizontal").toString();
    }
  }
  {
    QXmlStreamReader x(XlsxPart(file, "xl/workbook.xml"));
    while (!x.atEnd())
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet") ++sheet.sheetCount;
  }
  QByteArray xml = XlsxPart(file, "xl/worksheets/sheet1.xml");
  QXmlStreamReader x(xml);
  QString ref, type;
  int style = 0;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) continue;
    if (x.name() == u"col") {
      int min = x.attributes().value("min").toInt(), max = x.attributes().value("max").toInt();
      for (int c = min; c <= max && c > 0; ++c) {
        if (sheet.widths.size() < static_cast<std::size_t>(c)) sheet.widths.resize(c);
        sheet.widths[c - 1] = x.attributes().value("width").toDouble();
      }
    } else if (x.name() == u"c") {
      ref = x.attributes().value("r").toString();
      type = x.attributes().value("t").toString();
      style = x.attributes().value("s").toInt();
      XlsxCell cell;
      if (style >= 0 && static_cast<std::size_t>(style) < styles.size()) {
        cell.numFmt = formats.value(styles[style].first, "?");
        cell.horizontal = styles[style].second;
      }
      sheet.cells[ref] = cell;
    } else if (x.name() == u"v") {
      QString v = x.readElementText();
      sheet.cells[ref].text = type == "s" ? shared.value(v.toInt()) : v;
    } else if (x.name() == u"t" && type == "inlineStr") {
      sheet.cells[ref].text = x.readElementText();
    }
  }
  sheet.ok = !xml.isEmpty() && !x.hasError();
  return sheet;
}

// Every written cell of the sheet is left aligned text (format "@"); the
// first one that is not, or empty when all are.
inline QString NotText(const XlsxSheet& sheet) {
  if (sheet.cells.isEmpty()) return "no cells";
  for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it)
    if (it->numFmt != "@" || it->horizontal != "left")
      return QString("%1: format '%2', alignment '%3'").arg(it.key(), it->numFmt, it->horizontal);
  return {};
}

}  // namespace vl::console::test
