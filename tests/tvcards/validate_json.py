# SPDX-License-Identifier: GPL-2.0-or-later
"""validate_json.py SCHEMA DOCUMENT: prints each place where DOCUMENT breaks
the JSON Schema SCHEMA (draft 2020-12), one a line, and exits 1 if there is
one; exits 2 when the schema itself is not a valid schema."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        document = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print("the schema: " + e.message)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for e in errors:
        print("/".join(str(p) for p in e.path) + ": " + e.message)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
