# Json: a small JSON parser written in the language itself, reading a fixed
# catalog text character by character into value objects, then walking the
# tree for a checksum.


class JsonValue:
    def is_object(self):
        return False

    def is_array(self):
        return False

    def weight(self):
        return 1


class JsonLiteral(JsonValue):
    def __init__(self, text):
        self.text = text

    def weight(self):
        return 1 + len(self.text)


class JsonNumber(JsonValue):
    def __init__(self, text):
        self.text = text

    def weight(self):
        return 2 + len(self.text)


class JsonString(JsonValue):
    def __init__(self, text):
        self.text = text

    def weight(self):
        return 3 + len(self.text)


class JsonArray(JsonValue):
    def __init__(self):
        self.values = []

    def add(self, value):
        self.values.append(value)

    def is_array(self):
        return True

    def weight(self):
        total = 4
        for v in self.values:
            total += v.weight()
        return total


class JsonObject(JsonValue):
    def __init__(self):
        self.names = []
        self.values = []
        self.table = {}

    def add(self, name, value):
        self.table[name] = len(self.names)
        self.names.append(name)
        self.values.append(value)

    def get(self, name):
        i = self.table.get(name)
        return None if i is None else self.values[i]

    def is_object(self):
        return True

    def weight(self):
        total = 5
        values = self.values
        for i, name in enumerate(self.names):
            total += len(name) + values[i].weight()
        return total


TRUE = JsonLiteral("true")
FALSE = JsonLiteral("false")
NULL = JsonLiteral("null")


def is_digit(c):
    return c is not None and "0" <= c <= "9"


class JsonParser:
    def __init__(self, text):
        self.input = text
        self.size = len(text)
        self.index = -1
        self.line = 1
        self.column = 0
        self.current = None
        self.capture_buffer = ""
        self.capture_start = -1

    def parse(self):
        self.read()
        self.skip_white_space()
        result = self.read_value()
        self.skip_white_space()
        if self.current is not None:
            raise RuntimeError(self.error("end of input"))
        return result

    def read_value(self):
        c = self.current
        if c == "n":
            return self.read_literal("null", NULL)
        elif c == "t":
            return self.read_literal("true", TRUE)
        elif c == "f":
            return self.read_literal("false", FALSE)
        elif c == '"':
            return JsonString(self.read_string_internal())
        elif c == "[":
            return self.read_array()
        elif c == "{":
            return self.read_object()
        elif c == "-" or is_digit(c):
            return self.read_number()
        raise RuntimeError(self.error("value"))

    def read_array(self):
        self.read()
        array = JsonArray()
        self.skip_white_space()
        if self.read_char("]"):
            return array
        more = True
        while more:
            self.skip_white_space()
            array.add(self.read_value())
            self.skip_white_space()
            more = self.read_char(",")
        if not self.read_char("]"):
            raise RuntimeError(self.error("',' or ']'"))
        return array

    def read_object(self):
        self.read()
        obj = JsonObject()
        self.skip_white_space()
        if self.read_char("}"):
            return obj
        more = True
        while more:
            self.skip_white_space()
            if self.current != '"':
                raise RuntimeError(self.error("name"))
            name = self.read_string_internal()
            self.skip_white_space()
            if not self.read_char(":"):
                raise RuntimeError(self.error("':'"))
            self.skip_white_space()
            obj.add(name, self.read_value())
            self.skip_white_space()
            more = self.read_char(",")
        if not self.read_char("}"):
            raise RuntimeError(self.error("',' or '}'"))
        return obj

    def read_literal(self, word, value):
        self.read()
        for i in range(1, len(word)):
            if not self.read_char(word[i]):
                raise RuntimeError(self.error("'" + word[i] + "'"))
        return value

    def read_string_internal(self):
        self.read()
        self.start_capture()
        while self.current != '"':
            c = self.current
            if c == "\\":
                self.pause_capture()
                self.read_escape()
                self.start_capture()
            elif c is None or c == "\n":
                raise RuntimeError(self.error("valid string character"))
            else:
                self.read()
        text = self.end_capture()
        self.read()
        return text

    def read_escape(self):
        self.read()
        c = self.current
        if c == '"' or c == "/" or c == "\\":
            self.capture_buffer += c
        elif c == "n":
            self.capture_buffer += "\n"
        elif c == "t":
            self.capture_buffer += "\t"
        else:
            raise RuntimeError(self.error("valid escape sequence"))
        self.read()

    def read_number(self):
        self.start_capture()
        self.read_char("-")
        first = self.current
        if not self.read_digit():
            raise RuntimeError(self.error("digit"))
        if first != "0":
            while self.read_digit():
                pass
        if self.read_char("."):
            if not self.read_digit():
                raise RuntimeError(self.error("digit"))
            while self.read_digit():
                pass
        if self.read_char("e") or self.read_char("E"):
            if not self.read_char("+"):
                self.read_char("-")
            if not self.read_digit():
                raise RuntimeError(self.error("digit"))
            while self.read_digit():
                pass
        return JsonNumber(self.end_capture())

    def read_char(self, ch):
        if self.current != ch:
            return False
        self.read()
        return True

    def read_digit(self):
        if not is_digit(self.current):
            return False
        self.read()
        return True

    def skip_white_space(self):
        c = self.current
        while c == " " or c == "\n" or c == "\t":
            self.read()
            c = self.current

    def read(self):
        if self.current == "\n":
            self.line += 1
            self.column = 0
        self.index += 1
        self.column += 1
        self.current = self.input[self.index] if self.index < self.size else None

    def start_capture(self):
        self.capture_start = self.index

    def pause_capture(self):
        self.capture_buffer += self.input[self.capture_start:self.index]
        self.capture_start = -1

    def end_capture(self):
        rest = self.input[self.capture_start:self.index]
        self.capture_start = -1
        if self.capture_buffer == "":
            return rest
        captured = self.capture_buffer + rest
        self.capture_buffer = ""
        return captured

    def error(self, expected):
        return "Expected %s at %d:%d" % (expected, self.line, self.column)


TEXT = "\n".join([
    "{\"version\": 3, \"title\": \"catalog\\tof items\", \"scale\": 0.0015, \"items\": [",
    "{\"id\": 1000, \"name\": \"omega gamma\", \"price\": \"203.83\", \"tags\": [], \"stock\": {\"count\": 9, \"warehouse\": \"theta\", \"ratio\": -0.002}, \"active\": true, \"note\": null},",
    "{\"id\": 1001, \"name\": \"theta delta\", \"price\": \"20.11\", \"tags\": [\"kappa\", \"beta\", \"delta\"], \"stock\": {\"count\": 11, \"warehouse\": \"theta\", \"ratio\": -0.007}, \"active\": true, \"note\": \"line \\\"1\\\"\\\\path/delta\"},",
    "{\"id\": 1002, \"name\": \"lambda alpha\", \"price\": \"296.74\", \"tags\": [\"alpha\", \"delta\", \"alpha\"], \"stock\": {\"count\": 71, \"warehouse\": \"gamma\", \"ratio\": -0.005}, \"active\": true, \"note\": \"line \\\"2\\\"\\\\path/lambda\"},",
    "{\"id\": 1003, \"name\": \"sigma theta\", \"price\": \"418.87\", \"tags\": [\"beta\"], \"stock\": {\"count\": 74, \"warehouse\": \"lambda\", \"ratio\": -0.004}, \"active\": true, \"note\": \"line \\\"3\\\"\\\\path/beta\"},",
    "{\"id\": 1004, \"name\": \"lambda alpha\", \"price\": \"317.26\", \"tags\": [\"theta\", \"kappa\", \"omega\"], \"stock\": {\"count\": 59, \"warehouse\": \"lambda\", \"ratio\": -0.008}, \"active\": true, \"note\": null},",
    "{\"id\": 1005, \"name\": \"gamma delta\", \"price\": \"42.73\", \"tags\": [\"theta\", \"zeta\"], \"stock\": {\"count\": 43, \"warehouse\": \"zeta\", \"ratio\": -0.005}, \"active\": false, \"note\": null},",
    "{\"id\": 1006, \"name\": \"theta kappa\", \"price\": \"85.96\", \"tags\": [\"gamma\", \"zeta\"], \"stock\": {\"count\": 53, \"warehouse\": \"alpha\", \"ratio\": -0.002}, \"active\": false, \"note\": \"line \\\"6\\\"\\\\path/omega\"},",
    "{\"id\": 1007, \"name\": \"omega omega\", \"price\": \"305.63\", \"tags\": [\"zeta\", \"beta\", \"beta\", \"sigma\"], \"stock\": {\"count\": 60, \"warehouse\": \"beta\", \"ratio\": -0.001}, \"active\": false, \"note\": \"line \\\"7\\\"\\\\path/lambda\"},",
    "{\"id\": 1008, \"name\": \"zeta sigma\", \"price\": \"367.49\", \"tags\": [\"alpha\", \"zeta\"], \"stock\": {\"count\": 45, \"warehouse\": \"gamma\", \"ratio\": -0.002}, \"active\": true, \"note\": null},",
    "{\"id\": 1009, \"name\": \"sigma gamma\", \"price\": \"379.31\", \"tags\": [\"kappa\", \"zeta\", \"beta\"], \"stock\": {\"count\": 21, \"warehouse\": \"zeta\", \"ratio\": -0.007}, \"active\": false, \"note\": \"line \\\"9\\\"\\\\path/kappa\"},",
    "{\"id\": 1010, \"name\": \"theta sigma\", \"price\": \"362.53\", \"tags\": [\"kappa\", \"delta\"], \"stock\": {\"count\": 19, \"warehouse\": \"beta\", \"ratio\": -0.003}, \"active\": true, \"note\": \"line \\\"10\\\"\\\\path/alpha\"},",
    "{\"id\": 1011, \"name\": \"zeta lambda\", \"price\": \"94.33\", \"tags\": [\"alpha\", \"gamma\"], \"stock\": {\"count\": 53, \"warehouse\": \"theta\", \"ratio\": -0.006}, \"active\": false, \"note\": \"line \\\"11\\\"\\\\path/gamma\"},",
    "{\"id\": 1012, \"name\": \"theta lambda\", \"price\": \"336.86\", \"tags\": [], \"stock\": {\"count\": 58, \"warehouse\": \"theta\", \"ratio\": -0.007}, \"active\": true, \"note\": \"line \\\"12\\\"\\\\path/zeta\"},",
    "{\"id\": 1013, \"name\": \"kappa alpha\", \"price\": \"98.08\", \"tags\": [\"zeta\"], \"stock\": {\"count\": 20, \"warehouse\": \"beta\", \"ratio\": -0.006}, \"active\": false, \"note\": null},",
    "{\"id\": 1014, \"name\": \"lambda gamma\", \"price\": \"275.12\", \"tags\": [\"lambda\", \"alpha\"], \"stock\": {\"count\": 9, \"warehouse\": \"delta\", \"ratio\": -0.007}, \"active\": true, \"note\": null},",
    "{\"id\": 1015, \"name\": \"omega lambda\", \"price\": \"187.60\", \"tags\": [], \"stock\": {\"count\": 14, \"warehouse\": \"zeta\", \"ratio\": -0.008}, \"active\": true, \"note\": \"line \\\"15\\\"\\\\path/gamma\"},",
    "{\"id\": 1016, \"name\": \"beta omega\", \"price\": \"380.33\", \"tags\": [\"gamma\", \"theta\", \"alpha\"], \"stock\": {\"count\": 26, \"warehouse\": \"theta\", \"ratio\": -0.006}, \"active\": true, \"note\": \"line \\\"16\\\"\\\\path/alpha\"},",
    "{\"id\": 1017, \"name\": \"theta sigma\", \"price\": \"330.11\", \"tags\": [\"theta\", \"omega\"], \"stock\": {\"count\": 21, \"warehouse\": \"omega\", \"ratio\": -0.004}, \"active\": false, \"note\": \"line \\\"17\\\"\\\\path/omega\"},",
    "{\"id\": 1018, \"name\": \"delta lambda\", \"price\": \"416.97\", \"tags\": [\"delta\"], \"stock\": {\"count\": 51, \"warehouse\": \"delta\", \"ratio\": -0.004}, \"active\": false, \"note\": \"line \\\"18\\\"\\\\path/alpha\"},",
    "{\"id\": 1019, \"name\": \"alpha sigma\", \"price\": \"242.33\", \"tags\": [\"lambda\"], \"stock\": {\"count\": 44, \"warehouse\": \"zeta\", \"ratio\": -0.006}, \"active\": false, \"note\": \"line \\\"19\\\"\\\\path/delta\"},",
    "{\"id\": 1020, \"name\": \"beta delta\", \"price\": \"241.25\", \"tags\": [\"delta\", \"zeta\"], \"stock\": {\"count\": 79, \"warehouse\": \"lambda\", \"ratio\": -0.001}, \"active\": true, \"note\": \"line \\\"20\\\"\\\\path/beta\"},",
    "{\"id\": 1021, \"name\": \"beta kappa\", \"price\": \"401.91\", \"tags\": [\"zeta\"], \"stock\": {\"count\": 22, \"warehouse\": \"kappa\", \"ratio\": -0.006}, \"active\": true, \"note\": \"line \\\"21\\\"\\\\path/kappa\"},",
    "{\"id\": 1022, \"name\": \"zeta kappa\", \"price\": \"381.10\", \"tags\": [\"gamma\"], \"stock\": {\"count\": 16, \"warehouse\": \"alpha\", \"ratio\": -0.003}, \"active\": false, \"note\": \"line \\\"22\\\"\\\\path/gamma\"},",
    "{\"id\": 1023, \"name\": \"lambda lambda\", \"price\": \"243.84\", \"tags\": [\"gamma\", \"theta\"], \"stock\": {\"count\": 70, \"warehouse\": \"gamma\", \"ratio\": -0.001}, \"active\": true, \"note\": \"line \\\"23\\\"\\\\path/beta\"}",
    "], \"empty\": {}, \"none\": []}",
])

total = 0
for _ in range(500):
    doc = JsonParser(TEXT).parse()
    items = doc.get("items")
    if not doc.is_object() or not items.is_array() or len(items.values) != 24:
        raise RuntimeError("Json parsed wrongly")
    total += doc.weight()
print("Json %d %d %s" % (total, len(doc.get("title").text), items.values[23].get("price").text))
