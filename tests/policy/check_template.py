#!/usr/bin/env python3
"""The administrative template in policy/ against the DLL's own sources.

    check_template.py <source dir>

Both files parse as XML in the policy definitions' namespace; the ADMX
declares its namespace and prefix, resources minRequiredRevision, a
category and its supportedOn; every $(string.*) and $(presentation.*) it
refers to is defined in the ADML, and every presentation control names an
element of the policy. Every registry value the ADMX writes is under the
key the DLL reads (src/datadir/log_policy.h), is named as a key of [log]
whose row's policy is Policy (src/text/log_keys.h), and is written as a
REG_DWORD, the only type the DLL reads; every such key has its value.
Enabled writes upgrade=1, Disabled upgrade=0, the check boxes 1 and 0, the
size limit 0 (no limit) to 4095, and the drop-down "Line format" the
places of format's words in the keys' table from 0 (0 plain, 1 cmtrace),
each item shown by its word: the values the precedence tests use.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

NS = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"
Q = "{%s}" % NS
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def dword_value(node, what):
    """The number a <decimal value=...> child writes, as REG_DWORD."""
    decimals = node.findall(Q + "decimal")
    check(len(decimals) == 1 and not node.findall(Q + "string") and not node.findall(Q + "longDecimal"),
          what + ": exactly one <decimal> (a REG_DWORD)")
    return int(decimals[0].get("value")) if decimals else None


def main(source):
    admx_path = os.path.join(source, "policy", "upgradelog.admx")
    adml_path = os.path.join(source, "policy", "en-US", "upgradelog.adml")
    admx = ElementTree.parse(admx_path).getroot()
    adml = ElementTree.parse(adml_path).getroot()
    check(admx.tag == Q + "policyDefinitions", "the ADMX's root is policyDefinitions in the schema's namespace")
    check(adml.tag == Q + "policyDefinitionResources", "the ADML's root is policyDefinitionResources")
    for root, name in ((admx, "ADMX"), (adml, "ADML")):
        check(root.get("revision") and root.get("schemaVersion") == "1.0", name + ": revision and schemaVersion")

    target = admx.find(Q + "policyNamespaces/" + Q + "target")
    check(target is not None and target.get("prefix") and target.get("namespace"), "a target prefix and namespace")
    for using in admx.findall(Q + "policyNamespaces/" + Q + "using"):
        failures.append("no <using>: an Intune import would need the other file first (%s)" % using.get("namespace"))
    resources = admx.find(Q + "resources")
    check(resources is not None and resources.get("minRequiredRevision") == adml.get("revision"),
          "resources minRequiredRevision is the ADML's revision")

    strings = {s.get("id"): s.text or "" for s in adml.iter(Q + "string")}
    presentations = {p.get("id"): p for p in adml.iter(Q + "presentation")}
    text = open(admx_path, encoding="utf-8").read()
    for kind, defined in (("string", strings), ("presentation", presentations)):
        for ref in re.findall(r"\$\(%s\.([^)]*)\)" % kind, text):
            check(ref in defined, "$(%s.%s) is defined in the ADML" % (kind, ref))
    check(all(v.strip() for v in strings.values()), "no empty string in the ADML")

    categories = {c.get("name") for c in admx.iter(Q + "category")}
    supported = {d.get("name") for d in admx.iter(Q + "definition")}
    policies = admx.findall(Q + "policies/" + Q + "policy")
    check(len(policies) == 1, "one policy")
    policy = policies[0]
    check(policy.get("class") == "Machine", "a machine policy")
    parent = policy.find(Q + "parentCategory")
    check(parent is not None and parent.get("ref") in categories, "the policy's category is defined")
    for category in admx.iter(Q + "category"):
        up = category.find(Q + "parentCategory")
        check(up is None or up.get("ref") in categories, "category %s's parent is defined" % category.get("name"))
    on = policy.find(Q + "supportedOn")
    check(on is not None and on.get("ref") in supported, "the policy's supportedOn is defined")
    check(strings.get(policy.get("displayName", "")[len("$(string."):-1]) == "Log update programs",
          'the policy is "Log update programs"')

    # What the DLL reads: the key, and the keys of [log] with a policy value.
    policy_header = open(os.path.join(source, "src", "datadir", "log_policy.h"), encoding="utf-8").read()
    key = re.search(r'kPolicyKey\[\] = L"([^"]*)"', policy_header).group(1).replace("\\\\", "\\")
    keys_header = open(os.path.join(source, "src", "text", "log_keys.h"), encoding="utf-8").read()
    # Each row of kLogKeyRows, its fields named: its name and words through
    # the key_texts they name.
    texts = dict(re.findall(r'inline constexpr wchar_t (\w+)\[\] = L"([^"]*)";', keys_header))
    table = keys_header[keys_header.index("kLogKeyRows[] = {"):]
    table = table[:table.index("\n};")]
    rows = []
    for block in table.split(".key = LogKey::")[1:]:
        field = lambda name: (re.search(r"\." + name + r" = ([^,]+),", block) or [None, None])[1]
        rows.append({"name": texts.get((field("name") or "").replace("key_texts::", "")),
                     "kind": (field("kind") or "").replace("LogKeyKind::", ""),
                     "policy": field("policy") == "LogKeyPolicy::Policy",
                     "words": texts.get((field("words") or "").replace("key_texts::", ""))})
    check(len(rows) >= 5 and all(row["name"] for row in rows), "the keys' table is read (%s)" % rows)
    read = {row["name"] for row in rows if row["policy"]}
    # The Choice keys' words, whose places from 0 are the policy's numbers
    # for them.
    choices = {row["name"]: row["words"].split("|") for row in rows if row["kind"] == "Choice" and row["words"]}
    check("format" in choices, "format is a Choice of the keys' table (%s)" % choices)

    check(policy.get("key") == key, "the policy's key is the one the DLL reads: %s" % key)
    written = {policy.get("valueName"): "the policy's own value"}
    check(dword_value(policy.find(Q + "enabledValue"), "enabledValue") == 1, "Enabled writes upgrade=1")
    check(dword_value(policy.find(Q + "disabledValue"), "disabledValue") == 0, "Disabled writes upgrade=0")
    elements = policy.find(Q + "elements")
    ids = set()
    for element in list(elements) if elements is not None else []:
        kind = element.tag[len(Q):]
        name = element.get("valueName")
        ids.add(element.get("id"))
        check(element.get("key") in (None, key), "%s is written under the policy's key" % name)
        check(name not in written, "%s is written once" % name)
        written[name] = kind
        if kind == "boolean":
            check(dword_value(element.find(Q + "trueValue"), name + " trueValue") == 1, name + ": checked writes 1")
            check(dword_value(element.find(Q + "falseValue"), name + " falseValue") == 0, name + ": cleared writes 0")
        elif kind == "decimal":
            check(element.get("storeAsText", "false") == "false", name + ": stored as a REG_DWORD, not as text")
            check((element.get("minValue"), element.get("maxValue")) == ("0", "4095"),
                  name + ": 0 (no limit) to 4095 MB")
        elif kind == "enum":
            # A drop-down: its items write the numbers of the key's words
            # in the keys' table, 0, 1, ..., each shown by its word.
            words = choices.get(name)
            check(words is not None, "%s: a drop-down for a key whose reader reads no words" % name)
            items = element.findall(Q + "item")
            values = [dword_value(item.find(Q + "value"), "%s item %d" % (name, i)) for i, item in enumerate(items)]
            check(values == list(range(len(values))) and len(values) == len(words or []),
                  "%s: its items write %s, the numbers of %s" % (name, values, words))
            check(element.get("required") == "true", name + ": required, so Enabled always writes it")
            for item, word in zip(items, words or []):
                shown = strings.get(item.get("displayName", "")[len("$(string."):-1], "")
                check(word.lower() in shown.lower(), "%s: the item for %s says so (%r)" % (name, word, shown))
        else:
            failures.append("%s: a %s element writes no REG_DWORD" % (name, kind))
    check(set(written) == read, "the values written %s are the keys the DLL reads from the policy %s"
          % (sorted(written), sorted(read)))
    for control in list(presentations.get("LogUpdatePrograms", [])):
        check(control.get("refId") in ids, "presentation control %s names an element" % control.get("refId"))
        if control.get("refId") == "Format":
            check(control.tag == Q + "dropdownList" and (control.text or "").strip() == "Line format",
                  'format is the drop-down "Line format"')
    check({c.get("refId") for c in presentations.get("LogUpdatePrograms", [])} == ids,
          "every element has its control")

    for failure in failures:
        print("FAILED:", failure)
    print("policy template: %d values checked, %s" % (len(written), "ok" if not failures else "%d failures"
                                                       % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
