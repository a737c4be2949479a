import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The page is only ever served from its own origin (the shell's scheme or the
// dev host), so the crossorigin attributes that Vite adds are dropped: they
// would make a custom-scheme shell answer CORS checks for its own files.
function sameOriginOnly(): Plugin {
  return {
    name: "tx-same-origin-only",
    transformIndexHtml: {
      order: "post",
      handler: (html) => html.replace(/ crossorigin(?=[\s>])/g, ""),
    },
  };
}

// The launcher embeds exactly one document, one script, one style sheet and
// the icon, so the output names are fixed and nothing is split into chunks.
export default defineConfig(({ mode }) => ({
  plugins: [svelte(), sameOriginOnly()],
  base: "/",
  // Tests mount components in jsdom, so they need Svelte's browser build.
  resolve: mode === "test" ? { conditions: ["browser"] } : undefined,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/index-[name].js",
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith(".css")) ? "assets/index.css" : "assets/[name][extname]",
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts"],
  },
}));
