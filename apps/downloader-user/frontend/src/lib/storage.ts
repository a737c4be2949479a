// The one value the page keeps across runs: the last known install root, in
// the web view's local storage. Storage can be missing or refuse access (a
// locked-down profile); the page then simply starts without a saved root.

export const installRootKey = "tarvex.tx_startup.installRoot";

export interface RootStorage {
  read(): string;
  write(root: string): void;
}

export function localRootStorage(getStorage: () => Storage = () => window.localStorage): RootStorage {
  return {
    read() {
      try {
        return getStorage().getItem(installRootKey) ?? "";
      } catch {
        return "";
      }
    },
    write(root: string) {
      const value = root.trim();
      if (value === "") return;
      try {
        getStorage().setItem(installRootKey, value);
      } catch {
        // Not remembering the root only costs the restore at the next start.
      }
    },
  };
}
