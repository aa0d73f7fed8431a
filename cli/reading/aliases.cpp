// The names of bar files' columns in English, Chinese (simplified and traditional), Japanese, Korean,
// Russian, German, French, Spanish, Portuguese, Polish, Italian and Turkish, and how a written name is
// normalised before it is looked up.
#include "reading/aliases.h"

#include <algorithm>

#include "common/quote.h"

namespace barlines::cli {

namespace {

// The base letter of a Latin letter with an accent (À to ſ), 0 for none. People write Máximo and
// Maximo, Zamknięcie and Zamkniecie, so the table holds one.
char latin_base(char32_t c) {
  // U+00C0 to U+00FF, then U+0100 to U+017F.
  static constexpr std::string_view latin1 = "aaaaaaaceeeeiiiidnooooo_ouuuuytsaaaaaaaceeeeiiiidnooooo_ouuuuyty";
  static constexpr std::string_view extended_a =
      "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllll"
      "lllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
  if (c >= 0xC0 && c <= 0xFF) return latin1[c - 0xC0] == '_' ? 0 : latin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return extended_a[c - 0x100];
  return 0;
}

}  // namespace

std::string normal_name(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    char32_t c = static_cast<unsigned char>(name.front());
    const size_t length = c < 0x80 ? 1 : utf8_sequence(name, c);
    name.remove_prefix(length ? length : 1);
    if (length == 0) continue;  // no character
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
    if (c == 0xDF) {
      out += "ss";
    } else if (const char base = latin_base(c)) {
      out += base;
    } else if (c < 0x80) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += static_cast<char>(c);
      if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    } else if (c >= 0x410 && c <= 0x42F) {
      append_utf8(out, c + 0x20);  // А to Я
    } else if (c == 0x401 || c == 0x451) {
      append_utf8(out, 0x435);  // Ё, ё as е: объём and объем
    } else if (c >= 0x3000 && c <= 0x303F) {
      // CJK punctuation: （元） and 【】 mean no more than ASCII's
    } else if (c >= 0x80 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F)) {
      append_utf8(out, c);
    }
  }
  return out;
}

const Aliases* alias_group(std::string_view name) {
  // Each name as normal_name leaves it. A name belongs to one group only.
  static const std::vector<Aliases> groups{
      {"date",
       {"date", "tradedate", "tradingday", "日期", "交易日期", "交易日", "资料日期", "資料日期", "日付", "年月日",
        "날짜", "일자", "дата", "datum", "fecha", "data", "tarih"},
       false},
      {"datetime", {"datetime", "日期时间", "日期時間", "日時", "일시", "датаивремя", "fechahora", "datahora"}, false},
      {"timestamp", {"timestamp", "unix", "unixtime"}, false},
      {"opentime", {"opentime"}, false},
      {"time",
       {"time", "时间", "時間", "交易时间", "交易時間", "時刻", "시간", "время", "zeit", "uhrzeit", "heure", "hora", "czas",
        "ora", "saat"},
       false},
      // A date split into three columns.
      {"year", {"year", "年", "연도", "год", "jahr", "annee", "ano", "rok", "anno", "yil"}, true},
      {"month", {"month", "月", "월", "месяц", "monat", "mois", "mes", "miesiac", "mese", "ay"}, true},
      {"day", {"day", "日", "일", "день", "tag", "jour", "dia", "dzien", "giorno", "gun"}, true},
      {"open",
       {"open", "openprice", "开盘", "开盘价", "今开", "開盤", "開盤價", "開盘价", "始値", "시가", "открытие", "откр",
        "ценаоткрытия", "eroffnung", "eroeffnung", "erster", "anfang", "ouverture", "ouv", "apertura", "abertura",
        "otwarcie", "acilis"},
       false},
      {"high",
       {"high", "highprice", "最高", "最高价", "最高價", "高値", "고가", "максимум", "макс", "hoch", "hochst", "hoechst",
        "tageshoch", "plushaut", "haut", "maximo", "maxima", "max", "najwyzszy", "massimo", "yuksek", "enyuksek"},
       false},
      {"low",
       {"low", "lowprice", "最低", "最低价", "最低價", "安値", "저가", "минимум", "мин", "tief", "tiefst", "tagestief",
        "plusbas", "bas", "minimo", "minima", "min", "najnizszy", "dusuk", "endusuk"},
       false},
      {"close",
       {"close", "closeprice", "last", "收盘", "收盘价", "收盤", "收盤價", "終値", "종가", "закрытие", "закр",
        "ценазакрытия", "schluss", "schlusskurs", "letzter", "cloture", "dernier", "cierre", "ultimo", "fechamento",
        "fecho", "zamkniecie", "chiusura", "kapanis", "son"},
       false},
      {"volume",
       {"volume", "vol", "成交量", "成交量手", "成交量股", "成交股数", "成交股數", "出来高", "거래량", "объем", "volumen",
        "stuck", "stucke", "umsatzinstuck", "wolumen", "hacim"},
       true},
      {"tickvol", {"tickvol", "tickvolume"}, true},
      {"amount",
       {"amount", "turnover", "quotevolume", "quoteassetvolume", "成交额", "成交额元", "成交额万元", "成交金额",
        "成交金额元", "成交金额万元", "成交額", "成交金額", "売買代金", "거래대금", "оборот", "umsatz", "umsatzineuro", "importe",
        "volumefinanceiro", "financeiro", "obrot", "controvalore", "tutar"},
       true},
  };
  for (const Aliases& group : groups)
    if (std::find(group.names.begin(), group.names.end(), name) != group.names.end()) return &group;
  return nullptr;
}

const std::vector<std::string_view>& date_column_names() {
  static const std::vector<std::string_view> names{"date", "datetime", "timestamp", "opentime", "time"};
  return names;
}

}  // namespace barlines::cli
