#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/NAME.

Run it again after changing a seed; the files are committed. Every seed is a
small real-looking input: CSV files in each encoding the import reads, the
arguments of each command as the page sends them, request paths, codec
inputs and export cases.
"""
import json
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

ROWS = [
    ["商品名", "数量", "単価", "入荷日"],
    ["りんご", "12", "120.5", "2024-01-05"],
    ["表示テスト", "-3", "0", "2024-02-29 23:59:60"],
    ["ｶﾀｶﾅ", "007", "-0.25", "1969-12-31"],
]


def csv_text(rows, eol="\r\n"):
    return eol.join(",".join(r) for r in rows) + eol


def write(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def import_seeds():
    text = csv_text(ROWS)
    write("import", "utf8.csv", text)
    write("import", "utf8_bom.csv", b"\xef\xbb\xbf" + text.encode())
    write("import", "utf16le.csv", b"\xff\xfe" + text.encode("utf-16-le"))
    write("import", "utf16be.csv", b"\xfe\xff" + text.encode("utf-16-be"))
    # 表 and ソ end in the byte 5C in Shift_JIS; half-width katakana are one byte.
    write("import", "shift_jis.csv", csv_text(ROWS + [["表ソ能", "5", "1", "2024-1-5"]]).encode("shift_jis"))
    write("import", "euc_jp.csv", csv_text(ROWS + [["漢字の列", "1", "2", "3"]], "\n").encode("euc_jp"))
    write("import", "quoted.csv", '"a,b",c\r\n"say ""hi""",x"y"\r\n"",  " q " ,"1,000"\r\n')
    write("import", "line_endings.csv", "a,1\rb,2\nc,3\r\nd,4\r\r\ne,5\r")
    write("import", "open_quote.csv", '5,"3\nnext,1\n"closed",2\n"never closed\n')
    write("import", "values.csv", csv_text([
        ["12", "-3.5", "007", "+1", "1e3", " 12", "1.", ".5", "１２"],
        ["99999999999999999999999999999999", "-0", "0.0000000000000000000001", "1" + "0" * 320],
        ["2024-01-05 12:00:00", "-262143-01-01", "262142-12-31 23:59:59", "2023-02-29", "\u30002024-1-5\u3000"],
        ["+2024-01-05", "2024-01-0512:00:00", "2024-01-05 24:00:00", "2024/01/05", "262143-01-01"],
    ]))
    write("import", "widening.csv", "a\n" + ",".join(str(i) for i in range(1, 21)) + "\nb,c\n\n")
    write("import", "empty.csv", b"")
    write("import", "cr.csv", b"\r")


def command_seeds():
    t = "Tsheet001"
    cols = ["col_1", "col_2", "col_3"]
    args = {
        "invoke_init": {},
        "invoke_open": {"file": "a.csv"},
        "invoke_create_sheet": {"column": 5, "record": 100},
        "invoke_info": {"table": t},
        "select_page": {"table": t, "columns": cols, "offset": 0, "limit": 1000, "order": {}, "filters": []},
        "select_sorted": {"table": t, "columns": cols, "offset": 1, "limit": 2, "order": {"col_1_real": "desc"},
                          "filters": [{"column": "col_2", "operator": "LIKE", "value": "'%a%'"},
                                      ["col_1_real", ">", "-4"]]},
        "select_dates": {"table": t, "columns": ["col_3"], "offset": 0, "limit": 0, "order": {"col_3_date": "asc"},
                         "filters": [["col_3_date", "<", "0"], ["col_2", "<>", "'x''y'"]]},
        "invoke_update": {"table": t, "list": [
            "UPDATE \"Tsheet001\" SET \"col_1\" = 'x', \"col_1_real\" = NULL WHERE id = 1;",
            "INSERT INTO \"Tsheet001\" (\"ordinal\", \"col_1\") VALUES (1.5, '新');",
            "UPDATE \"Tsheet001\" SET deleted_at = 1700000000 WHERE id = 2;"]},
        "invoke_remove": {"table": "Tother"},
        "invoke_export": {"filename": "out.csv", "table": t, "columns": cols, "limit": 1000, "offset": 0,
                          "encoding": "Shift-JIS", "lineEnding": "\\r\\n", "quoteAll": True, "bom": True,
                          "all": True},
        "export_plain": {"filename": "out.csv", "table": t, "columns": ["col_2", "COL_1"], "limit": 2,
                         "offset": 1, "encoding": "EUC-JP", "lineEnding": "\\n", "quoteAll": False, "bom": None},
        "invoke_to_file_base": {"file": "work.db"},
        "invoke_to_memory_base": {},
        "invoke_table_name_change": {"old": t, "new": "新しい \"名前\""},
        "invoke_query_console": {"query": "SELECT id, ordinal, col_1, col_1_real, x'010203' FROM Tsheet001;"},
        "console_error": {"query": "SELECT * FROM nowhere; SELECT 1"},
    }
    for name, a in args.items():
        write("commands", name + ".json", json.dumps(a, ensure_ascii=False))
    write("commands", "not_object.json", "[1, 2, 3]")
    write("commands", "wrong_types.json", '{"table": 5, "columns": "x", "offset": -1, "limit": 10.5, '
                                          '"column": 4294967296, "record": 1.5, "quoteAll": "yes"}')


def codec_seeds():
    # The first byte picks the decoder: 0 UTF-8, 1 UTF-16LE, 2 UTF-16BE, 3 Shift_JIS, 4 EUC-JP.
    text = "日本語のテキスト、ｶﾀｶﾅ ¥ ‾ − é 🍣 ,\"\r\n"
    write("codecs", "utf8", b"\x00" + text.encode())
    write("codecs", "utf8_broken", b"\x00" + b"ok \xe3\x81 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff")
    write("codecs", "utf16le", b"\x01" + b"\xff\xfe" + text.encode("utf-16-le") + b"\x00\xd8a\x00")
    write("codecs", "utf16be", b"\x02" + text.encode("utf-16-be") + b"\xdc\x00\x00")
    write("codecs", "shift_jis", b"\x03" + "表示ソフト　ｱｲｳ ①".encode("cp932") + b"\x81\x7f\xa0\xfd\x80\xf0\x40")
    write("codecs", "euc_jp", b"\x04" + "漢字かな".encode("euc_jp") + b"\x8e\xb1\x8f\xb0\xa1\x8f\xa1\xff\xa1")
    write("codecs", "bom_override", b"\x03\xef\xbb\xbfUTF-8 \xe3\x81\x82")


def export_seeds():
    # Bytes for the structured reader of the export target: options, columns, rows.
    write("export", "japanese", "\x01\x03\x02\x01\x00\x03\x02\x00\x01\x02" + "東京,\"駅\"\r\n" * 3)
    write("export", "plain_quotes", b"\x04\x00\x01\x00\x01\x05\x00\x04\x01\x00\x02a\"b,c\nd" * 2)
    write("export", "invalid_utf8", b"\x00\x02\x00\x00\x00\x01\x03\x00\x00\x01\xff\xfe\x80 abc\xc3")
    write("export", "many_rows", bytes(range(0, 256)))


def asset_seeds():
    for i, p in enumerate(["/", "/index.html", "/editor/sql", "/editor/sql/?x=1#y", "/favicon.png",
                           "/assets/sql-CCSDG5nI.js", "/assets/codicon-Fz03_-ij.ttf", "/docs/", "/both",
                           "/deep/both", "/%E3%82%B7%E3%83%BC%E3%83%88", "/a%2Fb%zz%4", "/%ff%C0%AF",
                           "/manifest.JSON", "app://localhost/editor/sql", "plugin:dialog|open"]):
        write("assets", "path%02d" % i, p)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    import_seeds()
    command_seeds()
    codec_seeds()
    export_seeds()
    asset_seeds()


if __name__ == "__main__":
    main()
