#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a package's SBOM, an SPDX 2.3 document in JSON, against the
package's own NOTICES.txt:

    check_sbom.py SBOM NOTICES

The document must be strict JSON (no repeated key, no NaN) with the fields
that SPDX 2.3 requires of a document, its packages and its relationships;
every element that a relationship names must be in it, the document must
describe rs_tools, every LicenseRef that a licence names must have its text,
and the version of every library must be the one that NOTICES.txt names
in its paragraph on that library. On success it prints one line for each package, its name, its
version and how rs_tools holds it (DESCRIBES for rs_tools itself), and
exits with 0; on the first fault it prints what is wrong and exits with 1.
"""
import json
import re
import sys

DOCUMENT_FIELDS = ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace",
                   "creationInfo")
PACKAGE_FIELDS = ("SPDXID", "name", "versionInfo", "downloadLocation", "filesAnalyzed",
                  "licenseConcluded", "licenseDeclared", "copyrightText", "supplier")
RELATIONSHIP_FIELDS = ("spdxElementId", "relationshipType", "relatedSpdxElement")
SPDX_ID = re.compile(r"^SPDXRef-[A-Za-z0-9.-]+$")
CREATED = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


class Fault(Exception):
    pass


def need(condition, message):
    if not condition:
        raise Fault(message)


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    need(len(keys) == len(set(keys)), "a key given twice: " + ", ".join(keys))
    return dict(pairs)


def refuse_constant(name):
    raise Fault("not JSON: " + name)


def check(document, notices):
    for field in DOCUMENT_FIELDS:
        need(field in document, "the document lacks " + field)
    need(document["spdxVersion"] == "SPDX-2.3", "not SPDX 2.3: " + document["spdxVersion"])
    need(document["dataLicense"] == "CC0-1.0", "the data licence is not CC0-1.0")
    need(document["SPDXID"] == "SPDXRef-DOCUMENT", "the document's SPDXID")
    need(re.match(r"^https://", document["documentNamespace"]) is not None,
         "the namespace is no URI: " + document["documentNamespace"])
    creation = document["creationInfo"]
    need(CREATED.match(creation.get("created", "")) is not None, "creationInfo.created")
    need(creation.get("creators"), "creationInfo.creators is empty")

    packages = document.get("packages", [])
    need(packages, "no packages")
    ids = {"SPDXRef-DOCUMENT"}
    for package in packages:
        for field in PACKAGE_FIELDS:
            need(field in package, package.get("name", "a package") + " lacks " + field)
        need(SPDX_ID.match(package["SPDXID"]) is not None, "an SPDXID: " + package["SPDXID"])
        need(package["SPDXID"] not in ids, "an SPDXID given twice: " + package["SPDXID"])
        need(package["filesAnalyzed"] is False, package["name"] + " claims its files analysed")
        ids.add(package["SPDXID"])

    refs = {info["licenseId"]: info for info in document.get("hasExtractedLicensingInfos", [])}
    for ref, info in refs.items():
        need(info.get("extractedText"), ref + " has no text")
    for package in packages:
        for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", package["licenseDeclared"]):
            need(ref in refs, package["name"] + " names " + ref + ", whose text is missing")

    how = {}
    for relationship in document.get("relationships", []):
        for field in RELATIONSHIP_FIELDS:
            need(field in relationship, "a relationship lacks " + field)
        need(relationship["spdxElementId"] in ids, "unknown " + relationship["spdxElementId"])
        need(relationship["relatedSpdxElement"] in ids,
             "unknown " + relationship["relatedSpdxElement"])
        how.setdefault(relationship["relatedSpdxElement"], []).append(
            relationship["relationshipType"])

    # The notices' paragraphs on the libraries, each a "- " item, in words
    # alone: "MinGW-w64" and "mingw-w64" alike.
    flat_notices = " ".join(notices.split())
    items = [" ".join(item.split()) for item in re.split(r"\n- ", notices.replace("\r", ""))[1:]]
    lines = []
    for package in packages:
        kinds = how.get(package["SPDXID"], [])
        need(kinds, package["name"] + " is in no relationship")
        if package["name"] == "rs_tools":
            need(kinds == ["DESCRIBES"], "the document does not describe rs_tools")
            need(("rs_tools " + package["versionInfo"] + " for ") in flat_notices,
                 "NOTICES.txt's title names another version of rs_tools than "
                 + package["versionInfo"])
        else:
            words = package["name"].lower().replace("-", " ")
            need(any(words in item.lower().replace("-", " ") and
                     " " + package["versionInfo"] in item for item in items),
                 "NOTICES.txt names no " + package["name"] + " " + package["versionInfo"])
        lines.append(" ".join([package["name"], package["versionInfo"]] + sorted(kinds)))
    return lines


def main(arguments):
    if len(arguments) != 2:
        sys.exit(__doc__)
    try:
        with open(arguments[0], encoding="utf-8") as source:
            document = json.load(source, object_pairs_hook=unique_keys,
                                 parse_constant=refuse_constant)
        with open(arguments[1], encoding="utf-8") as source:
            notices = source.read()
        lines = check(document, notices)
    except (Fault, ValueError, KeyError, TypeError) as fault:
        print("SBOM: " + str(fault))
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
