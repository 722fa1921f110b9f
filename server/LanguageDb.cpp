#include "server/LanguageDb.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "common/platform/Cp1251.h"

namespace vl::server {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

const std::array<ShippedText, kLanguageTextCount> kShipped = {{
    {"ПО для", "Software for"},
    {"УСТРОЙСТВА/ЛИНИИ", "DEVICES/LINES"},
    {"ОБЩИЕ ПАРАМЕТРЫ", "GENERAL SETTINGS"},
    {"ПОЛЬЗОВАТЕЛИ", "USERS"},
    {"ЗАПИСИ:", "RECORDS:"},
    {"НОВЫЙ ЗАПРОС", "NEW QUERY"},
    {"ОТКРЫТЫЙ", "OPENED"},
    {"ИНСТРУКЦИЯ", "MANUAL"},
    {"О ПРОГРАММЕ", "ABOUT"},
    {"ЯЗЫК:", "LANGUAGE:"},
    {"ON-LINE", "ON-LINE"},
    {"ИМЯ ЛИНИИ", "LINE NAME"},
    {"ПОРТ", "PORT"},
    {"T/P", "T/P"},
    {"EXT", "EXT"},
    {"НАБР./ВХ. НОМЕР", "DIALLED/INCOMING NUMBER"},
    {"НАСТРОЙКИ УСТРОЙСТВ", "DEVICE SETTINGS"},
    {"вкл", "on"},
    {"выкл", "off"},
    {"T", "T"},
    {"P", "P"},
    {"Исх.:", "Out:"},
    {"Вх.:", "In:"},
    {"СЕР. НОМЕР", "SERIAL NO."},
    {"ОТКЛЮЧЕНО", "DISCONNECTED"},
    {"ПОДКЛЮЧЕНО", "CONNECTED"},
    {"Синхронизация:", "Synchronisation:"},
    {"Да", "Yes"},
    {"Нет", "No"},
    {"МСК1:", "MSK1:"},
    {"МСК2:", "MSK2:"},
    {"АВТООПРЕДЕЛЕНИЕ МСК", "DETECT MSK"},
    {"СОХРАНИТЬ МСК", "SAVE MSK"},
    {"Правильность данных:", "Data quality:"},
    {"УДАЛИТЬ", "DELETE"},
    {"Запуск модуля записи при старте системы", "Start the recording module at system start"},
    {"Запуск Vocalon Console вместе с Vocalon Launcher", "Start Vocalon Console with Vocalon Launcher"},
    {"Отображение ярлыка в трее при работе модуля записи", "Show the tray icon while the recording module runs"},
    {"Формат файлов для QT устройств", "File format for QT devices"},
    {"Формат файлов для QB, QC и QMS устройств", "File format for QB, QC and QMS devices"},
    {"Путь хранения файлов", "Storage folder"},
    {"Комментарий", "Comment"},
    {"Одна минута записи будет занимать", "One minute of recording will take"},
    {"Нет определения номеров", "No number detection"},
    {"Анализировать данные из линии", "Analyse line data"},
    {"CTI", "CTI"},
    {"Экспорт данных из базы даных WinTariff", "Export data from the WinTariff database"},
    {"Синхронизация для", "Synchronisation for"},
    {"по", "to"},
    {"Путь к БД WinTariff", "Path to the WinTariff database"},
    {"Записывать все звонки кроме внутренних номеров", "Record all calls except extensions"},
    {"Никаких звонков не записывать кроме внутренних номеров", "Record no calls except extensions"},
    {"Скрывать в отчетах внутренние номера", "Hide extensions in reports"},
    {"Переведенному звонку соответствует отдельный файл", "A transferred call gets its own file"},
    {"- Записывать звонки с длительностью больше, чем (сек)", "- Record calls longer than (s)"},
    {"- Количество дней, по истечению которых, запись удаляется (0 - не удаляется)", "- Days after which a recording is deleted (0 - never)"},
    {"- Предельный объём папки со звонками (в процентах от ёмкости диска)", "- Size limit of the recordings folder (percent of the disk)"},
    {"Сохранить", "Save"},
    {"ИМЯ", "NAME"},
    {"СТАТУС", "STATUS"},
    {"ON-LINE", "ON-LINE"},
    {"РАЗРЕШЁННЫЕ ЛИНИИ", "ALLOWED LINES"},
    {"ИЗМЕНЕНИЕ НАСТРОЕК", "CHANGE SETTINGS"},
    {"УДАЛЕНИЕ ЗАПИСЕЙ", "DELETE RECORDS"},
    {"ОПИСАНИЕ", "DESCRIPTION"},
    {"Имя пользователя:", "User name:"},
    {"Пароль:", "Password:"},
    {"Сменить", "Change"},
    {"Активен", "Active"},
    {"Разрешить онлайн прослушивание", "Allow online listening"},
    {"Разрешить изменять настройки", "Allow changing settings"},
    {"Разрешить удалять записи", "Allow deleting records"},
    {"Список разрешённых внутренних номеров:", "Allowed extensions:"},
    {"Описание пользователя:", "User description:"},
    {"OK", "OK"},
    {"Отмена", "Cancel"},
    {"С:", "From:"},
    {"По:", "To:"},
    {"По линиям", "By lines"},
    {"По внутренним номерам", "By extensions"},
    {"ОК", "OK"},
    {"Отмена", "Cancel"},
    {"Добавить", "Add"},
    {"Удалить", "Delete"},
    {"Изменить", "Edit"},
    {"НАЗВАНИЕ ЛИНИИ", "LINE NAME"},
    {"ДАТА", "DATE"},
    {"ВРЕМЯ", "TIME"},
    {"ДЛИТЕЛЬНОСТЬ", "DURATION"},
    {"ВН. НОМЕР", "EXTENSION"},
    {"НАБРАННЫЙ НОМЕР", "DIALLED NUMBER"},
    {"ОПРЕД. НОМЕР", "CALLER ID"},
    {"КОММЕНТАРИЙ", "COMMENT"},
    {"О программе", "About"},
    {"Internet:", "Internet:"},
    {"E-mail:", "E-mail:"},
    {"Прослушать", "Play"},
    {"Прослушать с помощью…", "Play with…"},
    {"Найти…", "Find…"},
    {"Удалить", "Delete"},
    {"Сохранить как…", "Save as…"},
    {"Запретить автоудаление", "Keep from automatic deletion"},
    {"Подключение к серверу", "Connect to server"},
    {"Имя пользователя", "User name"},
    {"Пароль пользователя", "User password"},
    {"IP адрес или имя сервера:", "Server IP address or name:"},
    {"Подключиться", "Connect"},
    {"Записей", "Records"},
    {"работы с системами записи", "telephone conversation"},
    {"телефонных        разговоров", "recording systems"},
    {"Изменение пароля", "Change password"},
    {"Старый пароль", "Old password"},
    {"Новый пароль", "New password"},
    {"Подтверждение пароля", "Confirm password"},
    {"OK", "OK"},
    {"Отмена", "Cancel"},
    {"Поиск записей", "Find records"},
    {"Параметры пользователя", "User parameters"},
    {"Активен", "Active"},
    {"Не активен", "Inactive"},
    {"Да", "Yes"},
    {"Нет", "No"},
    {"Да", "Yes"},
    {"Нет", "No"},
    {"Да", "Yes"},
    {"Нет", "No"},
    {"Ошибка сохранения файла!", "Error saving the file!"},
    {"Подождите…", "Please wait…"},
    {"Вы действительно хотите удалить выбранную запись?", "Do you really want to delete the selected record?"},
    {"Подтверждение удаления записи", "Confirm record deletion"},
    {"Вы действительно хотите удалить все выбранные записи?", "Do you really want to delete all selected records?"},
    {"Подтверждение удаления записей", "Confirm records deletion"},
    {"Нет данных", "No data"},
    {"Введите имена линий!", "Enter the line names!"},
    {"Ошибка ввода данных!", "Input error!"},
    {"Вы действительно хотите удалить устройство из конфигурации?", "Do you really want to remove the device from the configuration?"},
    {"Подтверждение удаления устройства", "Confirm device removal"},
    {"Выберите каталог", "Choose a folder"},
    {"Невозможно создать папку!", "Cannot create the folder!"},
    {"Выберите каталог", "Choose a folder"},
    {"Изменение этого параметра невозможно из удалённой версии!", "This setting cannot be changed from a remote console!"},
    {"Не удайтся найти", "Cannot find"},
    {"Неправильный старый пароль!", "Wrong old password!"},
    {"Пароль неподтверждён!", "Password not confirmed!"},
    {"Неправильное имя или пароль!", "Wrong name or password!"},
    {"Ошибка соединения.", "Connection error."},
    {"Такое имя пользователя уже существует!", "This user name already exists!"},
    {"Введите имя пользователя.", "Enter the user name."},
    {"Логирование", "Logging"},
    {"Запись в БД", "Write to database"},
    {"Путь к БД", "Database path"},
    {"Экспорт в Excel…", "Export to Excel…"},
    {"ОТЧЕТЫ", "REPORTS"},
    {"Отчет по Ext", "Report by Ext"},
    {"Отчет по CO", "Report by CO"},
    {"OK", "OK"},
    {"Отмена", "Cancel"},
    {"Вх.", "In"},
    {"Длительность", "Duration"},
    {"Исх.", "Out"},
    {"Длительность", "Duration"},
    {"Все", "All"},
    {"Длительность", "Duration"},
    {"Отчет", "Report"},
    {"Загрузка…", "Loading…"},
    {"Прослушать", "Play"},
    {"Ошибка", "Error"},
    {"отчет за", "report for"},
}};

std::string Utf8Column(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

const std::array<ShippedText, kLanguageTextCount>& ShippedLanguageTexts() { return kShipped; }

LanguageTable LoadLanguageTable(const std::string& path) {
  LanguageTable table;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return table;
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_stmt* rawStmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT * FROM TableLan ORDER BY \"Index\"", -1, &rawStmt,
                         nullptr) != SQLITE_OK)
    return table;
  Stmt stmt(rawStmt);
  const int columns = sqlite3_column_count(stmt.get());
  for (int c = 1; c < columns; ++c) {
    const char* name = sqlite3_column_name(stmt.get(), c);
    table.LanguageNames.push_back(Utf8ToCp1251(name ? name : ""));
  }
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    for (int c = 1; c < columns; ++c)
      table.AllLanguageTexts.push_back(Utf8ToCp1251(Utf8Column(stmt.get(), c)));
  }
  return table;
}

std::string CreateLanguageDb(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return "cannot create " + path;
  auto exec = [&](const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql, nullptr, nullptr, &error) == SQLITE_OK) return std::string();
    std::string why = error ? error : "failed";
    sqlite3_free(error);
    return why;
  };
  if (auto why = exec("BEGIN; CREATE TABLE TableLan (\"Index\" INTEGER PRIMARY KEY, "
                      "\"Русский\" TEXT, \"English\" TEXT)");
      !why.empty())
    return why;
  sqlite3_stmt* rawStmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO TableLan VALUES (?, ?, ?)", -1, &rawStmt, nullptr) !=
      SQLITE_OK)
    return sqlite3_errmsg(db.get());
  Stmt insert(rawStmt);
  for (std::size_t i = 0; i < kShipped.size(); ++i) {
    sqlite3_reset(insert.get());
    sqlite3_bind_int(insert.get(), 1, static_cast<int>(i + 1));
    sqlite3_bind_text(insert.get(), 2, kShipped[i].russian.data(),
                      static_cast<int>(kShipped[i].russian.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, kShipped[i].english.data(),
                      static_cast<int>(kShipped[i].english.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return sqlite3_errmsg(db.get());
  }
  insert.reset();
  return exec("COMMIT");
}

}  // namespace vl::server
