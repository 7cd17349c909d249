// One session of the official MCP client with talvo-mcp over stdio, against a small generated library:
// connect, list the tools, call each one, and compare the exact texts.
//
// usage: node session.mjs /path/to/talvo-mcp

import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const server = process.argv[2];
assert.ok(server, "usage: node session.mjs /path/to/talvo-mcp");

const dataHome = mkdtempSync(join(tmpdir(), "talvo-mcp-session-"));
const library = join(dataHome, "Talvo");

const MEETING = "A1B2C3D4-0000-4000-8000-000000000001";
const NOTE = "A1B2C3D4-0000-4000-8000-000000000002";
const FAILED = "A1B2C3D4-0000-4000-8000-000000000003";

function recording(fields) {
    return {
        duration: 0, audioFiles: [], segments: [], highlights: [], tasks: [], tags: [], status: "ready",
        ...fields,
    };
}

function writeRecording(r) {
    mkdirSync(join(library, "Recordings", r.id), { recursive: true });
    writeFileSync(join(library, "Recordings", r.id, "recording.json"), JSON.stringify(r, null, 2));
}

writeRecording(recording({
    id: MEETING, kind: "meeting", title: "Pricing sync", date: "2025-01-05T15:41:00Z", duration: 3725.9,
    appName: "Zoom", summary: "We agreed on the new pricing.\nDetails follow.", tags: ["sales"],
    highlights: ["Price goes up 10%"],
    tasks: [
        { id: "B0000000-0000-4000-8000-000000000001", text: "Email the customers", done: false },
        { id: "B0000000-0000-4000-8000-000000000002", text: "Update the website", done: true },
    ],
    segments: [
        { id: "C0000000-0000-4000-8000-000000000001", start: 65.7, end: 70, speaker: "You", text: "Pricing first." },
        { id: "C0000000-0000-4000-8000-000000000002", start: 71, end: 75, text: "Agreed." },
    ],
    followUpEmail: "never shown",
}));
writeRecording(recording({
    id: NOTE, kind: "note", title: "Idea", date: "2025-01-04T08:00:00Z", noteText: "Call Maria about pricing",
}));
writeRecording(recording({
    id: FAILED, kind: "file", title: "Broken pricing import", date: "2025-01-06T08:00:00Z", status: "failed",
}));
writeFileSync(join(library, "dictations.json"), JSON.stringify([
    {
        id: "D0000000-0000-4000-8000-000000000001", date: "2025-01-07T10:30:00Z", text: "Remind me about the pricing deck",
        rawText: "remind me about the pricing deck", appName: "Notes", duration: 3,
    },
], null, 2));

const transport = new StdioClientTransport({
    command: server,
    args: [],
    // The client passes only a few variables on by default; the library, locale and zone must be given.
    env: { PATH: process.env.PATH, HOME: dataHome, XDG_DATA_HOME: dataHome, TZ: "UTC", LC_ALL: "en_US.UTF-8" },
    stderr: "pipe",
});
let serverStderr = "";
transport.stderr?.on("data", (chunk) => { serverStderr += chunk; });

const client = new Client({ name: "talvo-session-test", version: "1.0.0" });
await client.connect(transport);

assert.deepEqual(client.getServerVersion(), { name: "talvo", title: "Talvo", version: "1.0" });
assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
assert.equal(client.getInstructions(),
    "Read-only access to the user's Talvo library: meetings (with speakers), voice notes, transcribed files and " +
    "dictations. Use search_library first, then get_item for details.");

const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), ["search_library", "list_recent", "get_item", "open_tasks"]);
assert.deepEqual(tools[2].inputSchema, {
    type: "object",
    properties: { id: { type: "string" }, include_transcript: { type: "boolean", description: "Default true." } },
    required: ["id"],
});

const date = (text) => text.replace(/ PM| AM/g, (m) => "\u202F" + m.slice(1));
const meetingHeader = date(`Meeting: Pricing sync · Jan 5, 2025, 3:41 PM · 1:02:05 · Zoom  [id: ${MEETING}]`);
const noteHeader = date(`Voice Note: Idea · Jan 4, 2025, 8:00 AM  [id: ${NOTE}]`);
const dictationLead = date("Dictation · Jan 7, 2025, 10:30 AM · Notes");

async function text(name, args, isError = false) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, "text");
    assert.equal(result.isError, isError, `${name}: ${result.content[0].text}`);
    return result.content[0].text;
}

assert.equal(await text("search_library", { query: "pricing" }),
    meetingHeader + "\nPricing sync\nWe agreed on the new pricing.\nDetails follow.\n\nPrice goes up 10%\n" +
    "Email the customers Update the website\nYou: Pricing first.\nAgreed." +
    "\n\n---\n\n" + dictationLead + "\nRemind me about the pricing deck" +
    "\n\n---\n\n" + noteHeader + "\nIdea\n\nCall Maria about pricing\n\n\n");
assert.equal(await text("search_library", { query: "maria", kind: "meeting" }), "No matches for “maria”.");
assert.equal(await text("search_library", { query: "   " }, true), "query is required");

assert.equal(await text("list_recent", {}),
    dictationLead + "\n  Remind me about the pricing deck\n" +
    meetingHeader + "\n  We agreed on the new pricing.\n" +
    noteHeader + "\n  Call Maria about pricing");
assert.equal(await text("list_recent", { kind: "note", limit: 5 }), noteHeader + "\n  Call Maria about pricing");

assert.equal(await text("get_item", { id: MEETING.toLowerCase() }),
    "# Pricing sync\n" + meetingHeader + "\nTags: sales\n" +
    "\n## Summary\nWe agreed on the new pricing.\nDetails follow.\n" +
    "\n## Highlights\n- Price goes up 10%\n" +
    "\n## Tasks\n- [ ] Email the customers\n- [x] Update the website\n" +
    "\n## Transcript\n[1:05] You: Pricing first.\n[1:11] Agreed.\n");
assert.equal(await text("get_item", { id: FAILED }, true),
    "No item with that id (or its kind is turned off in Talvo's settings).");

assert.equal(await text("open_tasks", {}),
    date("- Email the customers  (from meeting “Pricing sync”, Jan 5, 2025, 3:41 PM)"));
assert.equal(await text("forget_everything", {}, true), "Unknown tool forget_everything");

// The switches apply from the next call on, without a restart.
writeFileSync(join(library, "mcp.json"),
    JSON.stringify({ enabled: false, meetings: true, notes: true, files: true, dictations: true }));
assert.equal(await text("list_recent", {}, true),
    "Access for AI apps is turned off in Talvo › Settings › Integrations.");

await client.close();

const log = readFileSync(join(library, "mcp-log.jsonl"), "utf8").split("\n");
assert.equal(log.pop(), "");
assert.deepEqual(log.map((line) => {
    const entry = JSON.parse(line);
    assert.match(entry.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    return [entry.client, entry.tool, entry.detail];
}), [
    ["talvo-session-test", "search_library", "pricing"],
    ["talvo-session-test", "search_library", "maria"],
    ["talvo-session-test", "list_recent", "any"],
    ["talvo-session-test", "list_recent", "note"],
    ["talvo-session-test", "get_item", MEETING.toLowerCase()],
    ["talvo-session-test", "get_item", FAILED],
    ["talvo-session-test", "open_tasks", ""],
]);
assert.equal(serverStderr, "");

rmSync(dataHome, { recursive: true, force: true });
console.log("MCP client session passed");
